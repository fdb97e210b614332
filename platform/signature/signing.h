// The pieces of the archive signature that the signing tool and the tests use:
// hex texts, the comment format, CNG's SHA-256 and ECDSA P-256, and signing an
// archive file in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/zip/records.h"

namespace sig {

using Digest = std::array<std::uint8_t, 32>;      // SHA-256
using PublicKey = std::array<std::uint8_t, 64>;   // X then Y, big-endian
using PrivateKey = std::array<std::uint8_t, 32>;  // the scalar d, big-endian
using Signature = std::array<std::uint8_t, 64>;   // r then s, big-endian

struct KeyPair {
  PrivateKey d;
  PublicKey q;
};

// The comment that ends a signed archive: kCommentPrefix and 128 hex digits.
inline constexpr std::string_view kCommentPrefix = "VRNT-SIG1 ";
inline constexpr std::size_t kCommentSize = 138;
// The end-of-central-directory record without its comment.
inline constexpr std::size_t kEocdSize = zip::EndRecord::kSize;
// The farthest an EOCD record can lie from the end: itself and a full comment.
inline constexpr std::size_t kMaxEocdTail = zip::kEndRecordReach;

// ---- hex texts ----

// Fills `out` from exactly 2 * out.size() hex digits (either case); false for
// any other length or a non-hex character.
bool from_hex(std::string_view hex, std::span<std::uint8_t> out);
// Lower-case hex digits of `bytes`.
std::string to_hex(std::span<const std::uint8_t> bytes);

// ---- the comment and the EOCD record ----

// The 138-byte comment for `s`.
std::string make_comment(const Signature& s);
// The signature in a comment of exactly 138 bytes in the format above.
std::optional<Signature> parse_comment(std::span<const std::uint8_t> comment);

// Where the EOCD record starts in `tail`, the last bytes of a file that is
// `file_size` bytes long (tail may be the whole file). The record found is the
// last one whose comment length reaches the end of the file exactly and whose
// central directory lies before it. Nothing when there is none.
std::optional<std::size_t> find_eocd(std::span<const std::uint8_t> tail, std::uint64_t file_size);

// ---- CNG ----

// SHA-256 over data fed in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  // False once CNG has failed; finish() then gives nothing.
  bool ok() const { return cng_ != nullptr && !failed_; }
  void update(const void* data, std::size_t size);
  std::optional<Digest> finish();

 private:
  struct Cng;  // the provider and the hash object
  std::unique_ptr<Cng> cng_;
  bool failed_ = false;
};

// True when `s` is a good signature of `digest` by `key`.
bool verify_digest(const PublicKey& key, const Digest& digest, const Signature& s);
// The signature of `digest` by `key`; nothing when CNG refuses the key.
std::optional<Signature> sign_digest(const KeyPair& key, const Digest& digest);
// A new key pair from the system's generator.
std::optional<KeyPair> generate_key_pair();

// ---- archive files ----

// Signs the ZIP archive at `path` (an ANSI text) with `key`: its comment,
// if any, is replaced by the signature comment and the EOCD record's comment
// length set to 138. The new archive is written beside it and moved over it,
// so the file is either the old one or the whole new one. On failure returns
// false with a message in `error`, the archive unchanged.
bool sign_archive_file(const KeyPair& key, const char* path, std::string& error);

}  // namespace sig

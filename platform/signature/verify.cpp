// The check of a downloaded archive against the built-in public key.
#include <cstring>

#include "platform/held_file.h"
#include "platform/signature/internal.h"
#include "platform/signature/signature.h"

namespace sig {

bool verify_archive(const platform::HeldFile& file, const char* public_key_hex) {
  if (!public_key_hex) return false;
  PublicKey key;
  if (!from_hex(std::string_view(public_key_hex, std::strlen(public_key_hex)), key)) return false;

  // Every read goes to the one held opening: the bytes hashed are the bytes
  // whose comment was read.
  const std::uint64_t size = file.size();
  constexpr std::size_t kTail = kEocdSize + kCommentSize;
  if (size < kTail) return false;

  std::uint8_t tail[kTail];
  const std::optional<std::size_t> got = file.read_at(size - kTail, tail, kTail);
  if (!got || *got != kTail) return false;
  // The record must end the file with a comment of exactly the signature's size.
  const std::optional<std::size_t> eocd = find_eocd(tail, size);
  if (!eocd || *eocd != 0) return false;
  const std::optional<Signature> s = parse_comment(std::span(tail + kEocdSize, kCommentSize));
  if (!s) return false;

  Sha256 hash;
  if (!detail::hash_range(file, 0, size - kCommentSize, hash)) return false;
  const std::optional<Digest> digest = hash.finish();
  return digest && verify_digest(key, *digest, *s);
}

bool verify_archive_file(const char* path, const char* public_key_hex) {
  const std::unique_ptr<platform::HeldFile> file = platform::HeldFile::open(path);
  return file && verify_archive(*file, public_key_hex);
}

}  // namespace sig

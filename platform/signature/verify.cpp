// The check of a downloaded archive against the built-in public key.
#include <cstring>

#include "platform/signature/internal.h"
#include "platform/signature/signature.h"

namespace sig {

bool verify_archive_file(const char* path, const char* public_key_hex) {
  if (!path || !public_key_hex) return false;
  PublicKey key;
  if (!from_hex(std::string_view(public_key_hex, std::strlen(public_key_hex)), key)) return false;

  // One handle for every read, shared for reading only: the bytes hashed are
  // the bytes whose comment was read.
  const detail::File f = detail::open_for_reading(detail::widen_ansi(path));
  std::uint64_t size = 0;
  if (!f.valid() || !detail::file_size(f, size)) return false;
  constexpr std::size_t kTail = kEocdSize + kCommentSize;
  if (size < kTail) return false;

  std::uint8_t tail[kTail];
  if (!detail::read_at(f, size - kTail, tail, kTail)) return false;
  // The record must end the file with a comment of exactly the signature's size.
  const std::optional<std::size_t> eocd = find_eocd(tail, size);
  if (!eocd || *eocd != 0) return false;
  const std::optional<Signature> s = parse_comment(std::span(tail + kEocdSize, kCommentSize));
  if (!s) return false;

  Sha256 hash;
  if (!detail::hash_range(f, 0, size - kCommentSize, hash)) return false;
  const std::optional<Digest> digest = hash.finish();
  return digest && verify_digest(key, *digest, *s);
}

}  // namespace sig

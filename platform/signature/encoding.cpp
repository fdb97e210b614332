// Hex texts, the signature comment and the search for the EOCD record: plain
// byte work, no I/O.
#include <cstring>

#include "platform/signature/signing.h"
#include "platform/zip/records.h"

namespace sig {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool from_hex(std::string_view hex, std::span<std::uint8_t> out) {
  if (hex.size() != out.size() * 2) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

std::string make_comment(const Signature& s) { return std::string(kCommentPrefix) + to_hex(s); }

std::optional<Signature> parse_comment(std::span<const std::uint8_t> comment) {
  if (comment.size() != kCommentSize) return std::nullopt;
  if (std::memcmp(comment.data(), kCommentPrefix.data(), kCommentPrefix.size()) != 0)
    return std::nullopt;
  const std::string_view hex(reinterpret_cast<const char*>(comment.data()) + kCommentPrefix.size(),
                             kCommentSize - kCommentPrefix.size());
  Signature s;
  if (!from_hex(hex, s)) return std::nullopt;
  return s;
}

std::optional<std::size_t> find_eocd(std::span<const std::uint8_t> tail, std::uint64_t file_size) {
  if (tail.size() < kEocdSize || tail.size() > file_size) return std::nullopt;
  const std::uint64_t tail_start = file_size - tail.size();
  // Nearest the end first: an older archive inside this one, or bytes of an
  // entry that look like a record, lie before the real one.
  for (std::size_t i = tail.size() - kEocdSize + 1; i-- > 0;) {
    const std::optional<zip::EndRecord> end = zip::EndRecord::parse(tail.subspan(i));
    if (!end || i + kEocdSize + end->comment_size != tail.size()) continue;
    // ZIP64 archives keep the real values in their own record.
    const bool zip64 =
        end->directory_size == zip::kZip64Marker32 || end->directory_offset == zip::kZip64Marker32;
    if (!zip64 && std::uint64_t{end->directory_offset} + end->directory_size > tail_start + i)
      continue;
    return i;
  }
  return std::nullopt;
}

}  // namespace sig

// The ZIP format's record signatures, the end-of-central-directory record and
// the little-endian reads they need. Header only and free of Win32, so that
// the signature check, which looks for the end record itself, shares them
// without linking the ZIP reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zip {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t kEndRecordSignature = 0x06054b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

// A 32- or 16-bit field with all bits set: the real value is in the ZIP64
// records.
inline constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;
inline constexpr uint16_t kZip64Marker16 = 0xFFFF;

// The end-of-central-directory record, without its comment.
struct EndRecord {
  static constexpr size_t kSize = 22;
  static constexpr size_t kCommentSizeOffset = 20;
  uint16_t disk = 0;
  uint16_t directory_disk = 0;
  uint16_t entries_on_disk = 0;
  uint16_t entries = 0;
  uint32_t directory_size = 0;
  uint32_t directory_offset = 0;
  uint16_t comment_size = 0;
  // Nothing when `bytes` is shorter than the record or lacks its signature.
  static std::optional<EndRecord> parse(std::span<const uint8_t> b) {
    if (b.size() < kSize || le32(b.data()) != kEndRecordSignature) return std::nullopt;
    EndRecord r;
    r.disk = le16(&b[4]);
    r.directory_disk = le16(&b[6]);
    r.entries_on_disk = le16(&b[8]);
    r.entries = le16(&b[10]);
    r.directory_size = le32(&b[12]);
    r.directory_offset = le32(&b[16]);
    r.comment_size = le16(&b[kCommentSizeOffset]);
    return r;
  }
};

// The end record lies within this many bytes of the archive's end: itself
// and the longest comment.
inline constexpr size_t kEndRecordReach = EndRecord::kSize + 0xFFFF;

}  // namespace zip

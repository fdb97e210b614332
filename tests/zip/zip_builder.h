// Builds ZIP archives in memory for the tests, with knobs that make the
// faults a reader must survive: wrong CRCs, lying sizes, other methods, flags,
// ZIP64 markers and any comment.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

// 2021-03-04 05:06:08, local time, in DOS form.
inline constexpr uint16_t kDosDate = ((2021 - 1980) << 9) | (3 << 5) | 4;
inline constexpr uint16_t kDosTime = (5 << 11) | (6 << 5) | (8 / 2);

struct Entry {
  std::string name;  // raw bytes as stored
  std::string data;  // uncompressed
  uint16_t method = 8;
  uint16_t flags = 0;
  uint16_t dos_time = kDosTime;
  uint16_t dos_date = kDosDate;
  std::string extra;  // in both headers
  // Faults: added to the real CRC; header sizes in place of the real ones.
  uint32_t crc_delta = 0;
  std::optional<uint32_t> compressed_size;
  std::optional<uint32_t> uncompressed_size;
  // Sizes and CRC only in a data descriptor after the data (flag bit 3).
  bool descriptor = false;
};

struct Options {
  std::string comment;
  std::optional<uint16_t> entry_count;       // in the end record
  std::optional<uint32_t> directory_offset;  // in the end record
  std::optional<uint16_t> name_size_delta;   // added to the central name length
  bool zip64_locator = false;                // a ZIP64 locator before the end record
};

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline std::string deflate_raw(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// An extended-timestamp extra field carrying a modification time.
inline std::string extended_timestamp(uint32_t unix_mtime) {
  std::string s;
  put16(s, 0x5455);
  put16(s, 5);
  s += '\x01';
  put32(s, unix_mtime);
  return s;
}

inline std::string build(const std::vector<Entry>& entries, const Options& o = {}) {
  std::string out, directory;
  for (const Entry& e : entries) {
    std::string stored = e.method == 8 ? deflate_raw(e.data) : e.data;
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                               static_cast<uInt>(e.data.size()))) +
                   e.crc_delta;
    uint32_t csize = e.compressed_size.value_or(static_cast<uint32_t>(stored.size()));
    uint32_t usize = e.uncompressed_size.value_or(static_cast<uint32_t>(e.data.size()));
    uint16_t flags = e.flags | (e.descriptor ? 0x0008 : 0);
    uint32_t offset = static_cast<uint32_t>(out.size());

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, e.method);
    put16(out, e.dos_time);
    put16(out, e.dos_date);
    put32(out, e.descriptor ? 0 : crc);
    put32(out, e.descriptor ? 0 : csize);
    put32(out, e.descriptor ? 0 : usize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, static_cast<uint32_t>(e.extra.size()));
    out += e.name;
    out += e.extra;
    out += stored;
    if (e.descriptor) {
      put32(out, 0x08074b50);
      put32(out, crc);
      put32(out, csize);
      put32(out, usize);
    }

    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, e.method);
    put16(directory, e.dos_time);
    put16(directory, e.dos_date);
    put32(directory, crc);
    put32(directory, csize);
    put32(directory, usize);
    put16(directory, static_cast<uint32_t>(e.name.size()) + o.name_size_delta.value_or(0));
    put16(directory, static_cast<uint32_t>(e.extra.size()));
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, e.name.ends_with("/") ? 0x10 : 0x20);
    put32(directory, offset);
    directory += e.name;
    directory += e.extra;
  }
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  if (o.zip64_locator) {
    put32(out, 0x07064b50);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 1);
  }
  uint16_t count = o.entry_count.value_or(static_cast<uint16_t>(entries.size()));
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, o.directory_offset.value_or(directory_offset));
  put16(out, static_cast<uint32_t>(o.comment.size()));
  out += o.comment;
  return out;
}

}  // namespace ziptest

// The ZIP reader: stored and deflated entries of a ZIP archive, read through a
// byte source so that it needs no file (tests feed it archives from memory).
//
// Its operations follow the usual unzip interface (open, first and next entry,
// entry information, open, read and close the entry), so that another reader
// of that shape could take its place. Parsing is kept apart from I/O: each
// on-disk record has its own struct whose parse() checks every length against
// the bytes really there before using it.
//
// What it does not read it refuses with Status::unsupported: encrypted
// entries, methods other than stored and deflated, and ZIP64 archives and
// entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/zip/records.h"

namespace zip {

// Random-access bytes: the archive.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Copies up to out.size() bytes from `offset`; returns how many were copied
  // (fewer only at the end of the source), or nothing on a read error.
  virtual std::optional<size_t> read_at(uint64_t offset, std::span<uint8_t> out) = 0;
};

// A source over bytes in memory; the bytes must outlive it.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  std::optional<size_t> read_at(uint64_t offset, std::span<uint8_t> out) override;

 private:
  std::span<const uint8_t> bytes_;
};

enum class Status {
  ok,
  end_of_list,  // next_entry() after the last entry
  bad_archive,  // a record is missing, cut short or inconsistent
  unsupported,  // encrypted, another method, ZIP64
  data_error,   // the entry's data does not inflate or has the wrong size
  crc_error,    // the entry's data does not match its CRC-32
  io_error,     // the source failed to read
};

// ---- on-disk records (all little-endian; the signatures and the end record
// are in records.h) ----

// A central directory file header with its name and extra field.
struct CentralHeader {
  static constexpr size_t kFixedSize = 46;
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint16_t disk_start = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  uint32_t local_header_offset = 0;
  std::string name;  // raw bytes, as stored
  std::vector<uint8_t> extra;
  size_t record_size = 0;  // fixed part, name, extra and comment
  // Nothing when `bytes` does not hold the whole record or lacks its
  // signature.
  static std::optional<CentralHeader> parse(std::span<const uint8_t> bytes);
};

// A local file header; only the lengths that locate the data are kept.
struct LocalHeader {
  static constexpr size_t kFixedSize = 30;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t name_size = 0;
  uint16_t extra_size = 0;
  static std::optional<LocalHeader> parse(std::span<const uint8_t> bytes);
};

// The modification time of the extended-timestamp extra field (0x5455), in
// seconds since 1970 (UTC), when `extra` carries one.
std::optional<int64_t> extended_mtime(std::span<const uint8_t> extra);

// True when an extra field holds the ZIP64 extended information (0x0001).
bool has_zip64_extra(std::span<const uint8_t> extra);

// ---- the reader ----

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr uint16_t kFlagUtf8 = 0x0800;

struct EntryInfo {
  std::string name;  // raw bytes: UTF-8 when utf8, else ANSI
  bool utf8 = false;
  bool directory = false;  // the name ends in "/"
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  std::optional<int64_t> unix_mtime;  // from the extended timestamp
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  bool zip64 = false;
  uint64_t local_header_offset = 0;
};

class Reader {
 public:
  explicit Reader(ByteSource& source);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Finds the end record (with any comment up to 65535 bytes) and the central
  // directory. bad_archive when there is none or it lies outside the file;
  // unsupported for a ZIP64 archive.
  Status open();
  // The number of entries that the end record gives.
  size_t entry_count() const { return entry_count_; }
  // Where the end record that open() took starts in the source.
  uint64_t end_record_offset() const { return end_record_offset_; }

  // Moves to the first entry (end_of_list for an empty archive) or the next
  // one (end_of_list after the last).
  Status first_entry();
  Status next_entry();
  // The current entry's information; valid after first/next gave ok.
  const EntryInfo& entry_info() const { return info_; }

  // Opens the current entry's data: checks its local header and that the
  // data lies inside the file. unsupported for encrypted entries, methods
  // other than stored and deflated, and ZIP64 entries.
  Status open_entry();
  // Reads the next bytes of the open entry into `out`; `got` is 0 at the end
  // of the data, and on any failure. data_error when the data does not
  // inflate, is cut short or is longer than the entry's size. The bytes and
  // the outcome do not depend on the sizes of the reads. After a failure every
  // further read of the entry gives the same status.
  Status read_entry(std::span<uint8_t> out, size_t& got);
  // Closes the open entry. When all its data was read: data_error for a short
  // entry, crc_error for a CRC-32 mismatch.
  Status close_entry();

 private:
  struct Inflater;
  Status load_entry();
  Status fill_input();
  Status read_stored(std::span<uint8_t> out, size_t& got);
  Status read_deflated(std::span<uint8_t> out, size_t& got);

  ByteSource& source_;
  uint64_t end_record_offset_ = 0;
  uint64_t directory_offset_ = 0;
  uint64_t directory_end_ = 0;
  size_t entry_count_ = 0;
  size_t entry_index_ = 0;
  uint64_t entry_record_offset_ = 0;  // of the current central header
  size_t entry_record_size_ = 0;
  bool have_entry_ = false;
  EntryInfo info_;

  // The open entry.
  bool entry_open_ = false;
  bool at_end_ = false;
  Status failed_ = Status::ok;  // the open entry's first read failure
  uint64_t data_offset_ = 0;    // where the unread compressed bytes start
  uint64_t data_left_ = 0;      // compressed bytes not yet fetched
  uint64_t produced_ = 0;       // uncompressed bytes handed out
  uint32_t crc_ = 0;
  std::vector<uint8_t> input_;  // compressed bytes fetched, not yet used
  size_t input_pos_ = 0;
  size_t input_len_ = 0;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace zip

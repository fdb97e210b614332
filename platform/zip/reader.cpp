// The ZIP reader on zlib's raw inflate.
#include "platform/zip/reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace zip {

namespace {

constexpr size_t kInputChunk = 256 * 1024;

// Reads exactly out.size() bytes at `offset`: false when the source fails or
// ends first.
bool read_exact(ByteSource& source, uint64_t offset, std::span<uint8_t> out) {
  auto got = source.read_at(offset, out);
  return got && *got == out.size();
}

}  // namespace

// Gives a short count where the bytes run out and 0 from their end on; read_exact turns a short
// count into a failure.
std::optional<size_t> MemorySource::read_at(uint64_t offset, std::span<uint8_t> out) {
  if (offset >= bytes_.size()) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), bytes_.size() - offset));
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

// ---- records ----

std::optional<CentralHeader> CentralHeader::parse(std::span<const uint8_t> b) {
  if (b.size() < kFixedSize || le32(b.data()) != kCentralHeaderSignature) return std::nullopt;
  CentralHeader h;
  h.version_made_by = le16(&b[4]);
  h.version_needed = le16(&b[6]);
  h.flags = le16(&b[8]);
  h.method = le16(&b[10]);
  h.dos_time = le16(&b[12]);
  h.dos_date = le16(&b[14]);
  h.crc32 = le32(&b[16]);
  h.compressed_size = le32(&b[20]);
  h.uncompressed_size = le32(&b[24]);
  size_t name_size = le16(&b[28]);
  size_t extra_size = le16(&b[30]);
  size_t comment_size = le16(&b[32]);
  h.disk_start = le16(&b[34]);
  h.internal_attributes = le16(&b[36]);
  h.external_attributes = le32(&b[38]);
  h.local_header_offset = le32(&b[42]);
  h.record_size = kFixedSize + name_size + extra_size + comment_size;
  // Checked before the name and extra field are copied, as their lengths come from the archive.
  // record_size also counts the comment, which is not kept.
  if (b.size() < h.record_size) return std::nullopt;
  const uint8_t* p = b.data() + kFixedSize;
  h.name.assign(reinterpret_cast<const char*>(p), name_size);
  h.extra.assign(p + name_size, p + name_size + extra_size);
  return h;
}

// Takes only what open_entry needs: the flags and method to compare, and the two lengths that tell
// where the data starts.
std::optional<LocalHeader> LocalHeader::parse(std::span<const uint8_t> b) {
  if (b.size() < kFixedSize || le32(b.data()) != kLocalHeaderSignature) return std::nullopt;
  LocalHeader h;
  h.flags = le16(&b[6]);
  h.method = le16(&b[8]);
  h.name_size = le16(&b[26]);
  h.extra_size = le16(&b[28]);
  return h;
}

namespace {

// Calls f(id, data) for each well-formed block of an extra field; a block
// whose length runs past the field ends the walk.
template <typename F>
void for_each_extra(std::span<const uint8_t> extra, F f) {
  size_t pos = 0;
  // pos never passes the end, so the subtraction cannot wrap. In a 9-byte field holding one block
  // with 5 bytes of data, pos goes from 0 to 4 to 9 and the loop ends.
  while (extra.size() - pos >= 4) {
    uint16_t id = le16(&extra[pos]);
    size_t len = le16(&extra[pos + 2]);
    pos += 4;
    if (extra.size() - pos < len) return;
    // A callback returning true ends the walk early.
    if (f(id, extra.subspan(pos, len))) return;
    pos += len;
  }
}

}  // namespace

std::optional<int64_t> extended_mtime(std::span<const uint8_t> extra) {
  std::optional<int64_t> mtime;
  for_each_extra(extra, [&](uint16_t id, std::span<const uint8_t> data) {
    if (id != 0x5455) return false;
    // Flags, then the times that the flags announce, mtime first.
    if (data.size() >= 5 && (data[0] & 1)) mtime = static_cast<int32_t>(le32(&data[1]));
    return true;
  });
  return mtime;
}

bool has_zip64_extra(std::span<const uint8_t> extra) {
  bool found = false;
  for_each_extra(extra, [&](uint16_t id, std::span<const uint8_t>) {
    found = id == 0x0001;
    return found;
  });
  return found;
}

// ---- the reader ----

struct Reader::Inflater {
  // zlib's state points back to this structure, so it must stay at one address; the reader holds
  // it through a unique_ptr.
  z_stream stream{};
  // Set only after inflateInit2 succeeds, so that the destructor ends only a stream that was
  // started.
  bool ready = false;
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

// The reader keeps using the source, which must outlive it. The calls go in order: open, then
// first_entry and next_entry to walk the directory, and for an entry's data open_entry, read_entry
// until it gives no more bytes, and close_entry.
Reader::Reader(ByteSource& source) : source_(source) {}
// Defined here, where Inflater is a complete type and can be destroyed.
Reader::~Reader() = default;

Status Reader::open() {
  uint64_t size = source_.size();
  if (size < EndRecord::kSize) return Status::bad_archive;
  // The end record lies within the last 22 + 65535 bytes (its comment).
  size_t tail_size = static_cast<size_t>(std::min<uint64_t>(size, kEndRecordReach));
  uint64_t tail_offset = size - tail_size;
  std::vector<uint8_t> tail(tail_size);
  if (!read_exact(source_, tail_offset, tail)) return Status::io_error;

  // The last record whose comment fits in the file and whose directory lies
  // before it.
  for (size_t i = tail_size - EndRecord::kSize + 1; i-- > 0;) {
    if (le32(&tail[i]) != kEndRecordSignature) continue;
    auto end = EndRecord::parse(std::span(tail).subspan(i));
    uint64_t at = tail_offset + i;
    if (!end || at + EndRecord::kSize + end->comment_size > size) continue;
    if (i >= 20 && le32(&tail[i - 20]) == kZip64LocatorSignature) return Status::unsupported;
    if (end->entries == kZip64Marker16 || end->entries_on_disk == kZip64Marker16 ||
        end->directory_offset == kZip64Marker32 || end->directory_size == kZip64Marker32)
      return Status::unsupported;
    if (uint64_t{end->directory_offset} + end->directory_size > at) continue;
    if (end->disk != 0 || end->directory_disk != 0 || end->entries_on_disk != end->entries)
      return Status::unsupported;  // spanned over several disks
    end_record_offset_ = at;
    directory_offset_ = end->directory_offset;
    directory_end_ = uint64_t{end->directory_offset} + end->directory_size;
    entry_count_ = end->entries;
    // Every header takes at least its fixed part.
    if (uint64_t{entry_count_} * CentralHeader::kFixedSize > end->directory_size)
      return Status::bad_archive;
    return Status::ok;
  }
  return Status::bad_archive;
}

Status Reader::load_entry() {
  if (entry_open_) close_entry();
  have_entry_ = false;
  uint64_t at = entry_record_offset_;
  if (at > directory_end_ || directory_end_ - at < CentralHeader::kFixedSize)
    return Status::bad_archive;
  uint8_t fixed[CentralHeader::kFixedSize];
  if (!read_exact(source_, at, fixed)) return Status::io_error;
  size_t record =
      CentralHeader::kFixedSize + size_t{le16(&fixed[28])} + le16(&fixed[30]) + le16(&fixed[32]);
  if (directory_end_ - at < record) return Status::bad_archive;
  std::vector<uint8_t> bytes(record);
  if (!read_exact(source_, at, bytes)) return Status::io_error;
  auto h = CentralHeader::parse(bytes);
  if (!h) return Status::bad_archive;

  info_ = EntryInfo{};
  info_.name = std::move(h->name);
  info_.flags = h->flags;
  info_.utf8 = (h->flags & kFlagUtf8) != 0;
  info_.directory = !info_.name.empty() && info_.name.back() == '/';
  info_.method = h->method;
  info_.dos_time = h->dos_time;
  info_.dos_date = h->dos_date;
  info_.unix_mtime = extended_mtime(h->extra);
  info_.crc32 = h->crc32;
  info_.compressed_size = h->compressed_size;
  info_.uncompressed_size = h->uncompressed_size;
  info_.local_header_offset = h->local_header_offset;
  info_.zip64 = h->compressed_size == kZip64Marker32 || h->uncompressed_size == kZip64Marker32 ||
                h->local_header_offset == kZip64Marker32 || h->disk_start == kZip64Marker16 ||
                has_zip64_extra(h->extra);
  entry_record_size_ = record;
  have_entry_ = true;
  return Status::ok;
}

Status Reader::first_entry() {
  entry_index_ = 0;
  entry_record_offset_ = directory_offset_;
  if (entry_count_ == 0) {
    have_entry_ = false;
    return Status::end_of_list;
  }
  return load_entry();
}

Status Reader::next_entry() {
  if (!have_entry_) return Status::bad_archive;
  // The end of the list is decided by the count from the end record: with 3 entries, the call made
  // at index 2 ends it.
  if (entry_index_ + 1 >= entry_count_) {
    if (entry_open_) close_entry();
    have_entry_ = false;
    return Status::end_of_list;
  }
  ++entry_index_;
  entry_record_offset_ += entry_record_size_;
  return load_entry();
}

Status Reader::open_entry() {
  if (!have_entry_) return Status::bad_archive;
  if (entry_open_) close_entry();
  if (info_.flags & (kFlagEncrypted | kFlagStrongEncryption)) return Status::unsupported;
  if (info_.method != kMethodStored && info_.method != kMethodDeflated) return Status::unsupported;
  if (info_.zip64) return Status::unsupported;

  uint8_t fixed[LocalHeader::kFixedSize];
  if (info_.local_header_offset + LocalHeader::kFixedSize > directory_offset_)
    return Status::bad_archive;
  if (!read_exact(source_, info_.local_header_offset, fixed)) return Status::io_error;
  auto local = LocalHeader::parse(fixed);
  if (!local) return Status::bad_archive;
  if (local->flags & (kFlagEncrypted | kFlagStrongEncryption)) return Status::unsupported;
  if (local->method != info_.method) return Status::bad_archive;
  uint64_t data =
      info_.local_header_offset + LocalHeader::kFixedSize + local->name_size + local->extra_size;
  // The data lies before the central directory.
  if (data > directory_offset_ || directory_offset_ - data < info_.compressed_size)
    return Status::bad_archive;
  if (info_.method == kMethodStored && info_.compressed_size != info_.uncompressed_size)
    return Status::bad_archive;

  if (info_.method == kMethodDeflated) {
    inflater_ = std::make_unique<Inflater>();
    if (inflateInit2(&inflater_->stream, -MAX_WBITS) != Z_OK) {
      inflater_.reset();
      return Status::data_error;
    }
    inflater_->ready = true;
    if (input_.empty()) input_.resize(kInputChunk);
  }
  data_offset_ = data;
  data_left_ = info_.compressed_size;
  produced_ = 0;
  crc_ = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
  input_pos_ = input_len_ = 0;
  at_end_ = false;
  failed_ = Status::ok;
  entry_open_ = true;
  return Status::ok;
}

// Called only once the buffer is used up, as it overwrites it. The counters move only after a
// complete read.
Status Reader::fill_input() {
  size_t n = static_cast<size_t>(std::min<uint64_t>(data_left_, input_.size()));
  if (!read_exact(source_, data_offset_, std::span(input_).first(n))) return Status::io_error;
  data_offset_ += n;
  data_left_ -= n;
  input_pos_ = 0;
  input_len_ = n;
  return Status::ok;
}

Status Reader::read_entry(std::span<uint8_t> out, size_t& got) {
  got = 0;
  if (!entry_open_) return Status::bad_archive;
  if (failed_ != Status::ok) return failed_;
  if (at_end_ || out.empty()) return Status::ok;
  Status s = info_.method == kMethodStored ? read_stored(out, got) : read_deflated(out, got);
  if (s != Status::ok) {
    got = 0;
    failed_ = s;
    return s;
  }
  produced_ += got;
  crc_ = static_cast<uint32_t>(crc32(crc_, out.data(), static_cast<uInt>(got)));
  return Status::ok;
}

Status Reader::read_stored(std::span<uint8_t> out, size_t& got) {
  size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), data_left_));
  if (n == 0) {
    at_end_ = true;
    return Status::ok;
  }
  if (!read_exact(source_, data_offset_, out.first(n))) return Status::io_error;
  data_offset_ += n;
  data_left_ -= n;
  got = n;
  return Status::ok;
}

Status Reader::read_deflated(std::span<uint8_t> out, size_t& got) {
  // Inflate at most one byte beyond the entry's size, so that data longer than
  // its header says is caught without being handed out.
  z_stream& z = inflater_->stream;
  uint64_t room = info_.uncompressed_size - produced_ + 1;
  size_t want = static_cast<size_t>(std::min<uint64_t>(out.size(), room));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(want);
  while (z.avail_out > 0) {
    if (input_pos_ == input_len_ && data_left_ > 0) {
      if (Status s = fill_input(); s != Status::ok) return s;
    }
    // Once every compressed byte is handed over, zlib may still hold the end
    // of the last match (it took the last bytes while the output was full),
    // so it is called again with no new input: it ends the stream, gives more
    // bytes, or says it can make no progress (the stream is cut short).
    z.next_in = input_.data() + input_pos_;
    z.avail_in = static_cast<uInt>(input_len_ - input_pos_);
    int r = inflate(&z, Z_NO_FLUSH);
    input_pos_ = input_len_ - z.avail_in;
    if (r == Z_STREAM_END) {
      at_end_ = true;
      break;
    }
    if (r != Z_OK) return Status::data_error;
  }
  got = want - z.avail_out;
  if (produced_ + got > info_.uncompressed_size) return Status::data_error;
  return Status::ok;
}

// Size and checksum are judged only when the data was read to its end; an entry closed early gives
// ok without a check. For deflated data the end is known only once inflate reports it, so a caller
// that wants the check reads until got is 0, even after receiving the full size.
Status Reader::close_entry() {
  if (!entry_open_) return Status::ok;
  entry_open_ = false;
  inflater_.reset();
  // Stored data needs no extra read, since data_left_ reaching 0 already shows that all of it was
  // taken.
  bool all_read = at_end_ || (info_.method == kMethodStored && data_left_ == 0);
  if (!all_read) return Status::ok;
  if (produced_ != info_.uncompressed_size) return Status::data_error;
  if (crc_ != info_.crc32) return Status::crc_error;
  return Status::ok;
}

}  // namespace zip

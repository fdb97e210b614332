// The ZIP reader over bytes in memory: every entry is walked and read in
// several ways, and the reader's contract is checked on each.
//
// - No read hands out more than the buffer, nor more than the entry's size in
//   all; a failed read hands out nothing, and the entry stays failed.
// - A clean end (reads to 0, then a good close) only with the entry's size and
//   CRC-32.
// - Reads of 1 MiB, of odd sizes drawn from the input and of single bytes
//   give the same bytes and the same outcome.
// - Re-opening after a partial read starts the entry again; reading after a
//   close fails; a second close is harmless.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/zip/reader.h"
#include "tests/fuzz/contract.h"

namespace {

// Entries larger than this are opened and closed but not read, so that a
// small input that inflates to gigabytes does not stall the run.
constexpr uint64_t kReadLimit = 4u << 20;
constexpr uint64_t kByteByByteLimit = 64u << 10;

// Read sizes taken from the input: a small generator seeded by its bytes.
class Sizes {
 public:
  explicit Sizes(std::span<const uint8_t> input) {
    for (uint8_t b : input) state_ = (state_ ^ b) * 0x100000001B3ull;
  }
  size_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    uint64_t r = state_ >> 33;
    switch (r & 3) {
      case 0:
        return 1 + (r >> 2) % 7;
      case 1:
        return 1 + (r >> 2) % 300;
      case 2:
        return 250 + (r >> 2) % 20;  // around one longest match
      default:
        return 1 + (r >> 2) % 70000;
    }
  }

 private:
  uint64_t state_ = 0xCBF29CE484222325ull;
};

struct Outcome {
  zip::Status status = zip::Status::ok;  // of the failing read, or of the close
  std::vector<uint8_t> data;
  bool operator==(const Outcome&) const = default;
};

// Reads the open entry to its end with reads whose sizes `size_of` gives,
// then closes it.
template <typename SizeOf>
Outcome read_whole(zip::Reader& reader, SizeOf size_of) {
  const zip::EntryInfo& info = reader.entry_info();
  Outcome out;
  std::vector<uint8_t> buffer;
  for (;;) {
    buffer.resize(size_of());
    size_t got = 12345;
    zip::Status s = reader.read_entry(buffer, got);
    if (s != zip::Status::ok) {
      CHECK(got == 0);
      // A failed entry stays failed.
      size_t again = 1;
      CHECK(reader.read_entry(buffer, again) == s && again == 0);
      // What came before a failure depends on where the reads ended.
      out.status = s;
      out.data.clear();
      reader.close_entry();
      return out;
    }
    CHECK(got <= buffer.size());
    if (got == 0) break;
    out.data.insert(out.data.end(), buffer.begin(), buffer.begin() + got);
    CHECK(out.data.size() <= info.uncompressed_size);
  }
  out.status = reader.close_entry();
  if (out.status == zip::Status::ok) {
    CHECK(out.data.size() == info.uncompressed_size);
    uLong crc = crc32(0, Z_NULL, 0);
    crc = crc32(crc, out.data.data(), static_cast<uInt>(out.data.size()));
    CHECK(crc == info.crc32);
  }
  return out;
}

void check_entry(zip::Reader& reader, Sizes& sizes) {
  const zip::EntryInfo info = reader.entry_info();
  zip::Status opened = reader.open_entry();
  if (opened != zip::Status::ok) {
    size_t got = 1;
    uint8_t b[4];
    CHECK(reader.read_entry(b, got) != zip::Status::ok && got == 0);
    return;
  }
  if (info.uncompressed_size > kReadLimit) {
    CHECK(reader.close_entry() == zip::Status::ok);  // nothing read: no verdict
    return;
  }
  Outcome whole = read_whole(reader, [] { return size_t{1} << 20; });

  // Read after close fails and hands out nothing; a second close is harmless.
  uint8_t b[16];
  size_t got = 1;
  CHECK(reader.read_entry(b, got) == zip::Status::bad_archive && got == 0);
  CHECK(reader.close_entry() == zip::Status::ok);

  // A partial read, then the entry opened again from its start.
  CHECK(reader.open_entry() == zip::Status::ok);
  std::vector<uint8_t> part(sizes.next());
  got = 0;
  reader.read_entry(part, got);
  CHECK(reader.open_entry() == zip::Status::ok);
  Outcome odd = read_whole(reader, [&] { return sizes.next(); });
  CHECK(odd == whole);

  if (info.uncompressed_size <= kByteByByteLimit && info.compressed_size <= kByteByByteLimit) {
    CHECK(reader.open_entry() == zip::Status::ok);
    Outcome bytes = read_whole(reader, [] { return size_t{1}; });
    CHECK(bytes == whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  zip::MemorySource source(input);
  zip::Reader reader(source);
  if (reader.open() != zip::Status::ok) return 0;
  CHECK(reader.end_record_offset() + zip::EndRecord::kSize <= size);
  Sizes sizes(input);
  size_t walked = 0;
  zip::Status s = reader.first_entry();
  for (; s == zip::Status::ok; s = reader.next_entry()) {
    CHECK(++walked <= reader.entry_count());
    check_entry(reader, sizes);
  }
  CHECK(s == zip::Status::end_of_list || s == zip::Status::bad_archive ||
        s == zip::Status::io_error);
  if (s == zip::Status::end_of_list) CHECK(walked == reader.entry_count());
  return 0;
}

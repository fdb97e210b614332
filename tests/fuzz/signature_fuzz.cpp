// The signature comment and the search for the end record, on any bytes taken
// as a whole archive file:
// - hex and the comment round-trip;
// - the record that the verifier's search finds really ends the file;
// - the reader and the verifier agree on which end record a signed archive
//   has: when the verifier takes the record before the last 138 bytes, the
//   reader opens that record or none. The same holds for the file that signing
//   this input would make.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/signature/signing.h"
#include "platform/zip/reader.h"
#include "tests/fuzz/contract.h"

namespace {

constexpr size_t kSignedTail = sig::kEocdSize + sig::kCommentSize;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What the verifier reads of a file: the signature, when the file ends with
// an end record whose comment is one.
std::optional<sig::Signature> verifier_signature(std::span<const uint8_t> file) {
  if (file.size() < kSignedTail) return std::nullopt;
  auto tail = file.last(kSignedTail);
  auto at = sig::find_eocd(tail, file.size());
  if (!at || *at != 0) return std::nullopt;
  return sig::parse_comment(tail.subspan(sig::kEocdSize));
}

// The reader's end record, when it opens the file.
std::optional<uint64_t> reader_end_record(std::span<const uint8_t> file) {
  zip::MemorySource source(file);
  zip::Reader reader(source);
  if (reader.open() != zip::Status::ok) return std::nullopt;
  return reader.end_record_offset();
}

void check_agreement(std::span<const uint8_t> file) {
  if (!verifier_signature(file)) return;
  auto at = reader_end_record(file);
  CHECK(!at || *at == file.size() - kSignedTail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);

  // Hex round trips.
  std::string hex = sig::to_hex(input.first(std::min<size_t>(size, 64)));
  std::vector<uint8_t> back(hex.size() / 2);
  CHECK(sig::from_hex(hex, back));
  CHECK(std::equal(back.begin(), back.end(), input.begin()));
  std::vector<uint8_t> parsed(size / 2);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (sig::from_hex(text.substr(0, parsed.size() * 2), parsed)) {
    std::string lower(text.substr(0, parsed.size() * 2));
    for (char& c : lower) c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    CHECK(sig::to_hex(parsed) == lower);
  }

  // The comment: what parses prints back to the same text in lower case, and
  // any signature prints to a comment that parses back to it.
  if (size >= sig::kCommentSize) {
    auto comment = input.last(sig::kCommentSize);
    if (auto s = sig::parse_comment(comment)) {
      std::string again = sig::make_comment(*s);
      CHECK(again.size() == sig::kCommentSize);
      for (size_t i = 0; i < again.size(); ++i) {
        char c = static_cast<char>(comment[i]);
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        CHECK(again[i] == c);
      }
    }
  }
  sig::Signature any{};
  std::memcpy(any.data(), data, std::min(size, any.size()));
  std::string comment = sig::make_comment(any);
  auto round = sig::parse_comment(
      std::span(reinterpret_cast<const uint8_t*>(comment.data()), comment.size()));
  CHECK(round && *round == any);

  // The search: a record found starts with the signature and its comment
  // reaches the end of the file exactly.
  auto tail = input.last(std::min(size, sig::kMaxEocdTail));
  auto at = sig::find_eocd(tail, size);
  if (at) {
    CHECK(*at + sig::kEocdSize <= tail.size());
    CHECK(std::memcmp(tail.data() + *at, "PK\x05\x06", 4) == 0);
    CHECK(*at + sig::kEocdSize + le16(tail.data() + *at + 20) == tail.size());
  }

  check_agreement(input);

  // The file that signing this input would make: the bytes up to the found
  // record's comment length, the length 138 and the comment.
  if (at) {
    const size_t eocd = size - tail.size() + *at;
    std::vector<uint8_t> signed_file(data, data + eocd + 20);
    signed_file.push_back(static_cast<uint8_t>(sig::kCommentSize & 0xFF));
    signed_file.push_back(static_cast<uint8_t>(sig::kCommentSize >> 8));
    signed_file.insert(signed_file.end(), comment.begin(), comment.end());
    auto s = verifier_signature(signed_file);
    CHECK(s && *s == any);
    auto reader_at = reader_end_record(signed_file);
    CHECK(!reader_at || *reader_at == eocd);
  }
  return 0;
}

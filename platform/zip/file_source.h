// A byte source over a held file.
#pragma once

#include <vector>

#include "platform/held_file.h"
#include "platform/zip/reader.h"

namespace zip {

// Reads a held file at any offset. Small reads are served from a read-ahead
// window, so walking the headers of many small entries costs few system
// calls; large reads go straight into the caller's buffer. The file must
// outlive the source.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const platform::HeldFile& file) : file_(file) {}
  uint64_t size() const override { return file_.size(); }
  std::optional<size_t> read_at(uint64_t offset, std::span<uint8_t> out) override;

 private:
  const platform::HeldFile& file_;
  std::vector<uint8_t> window_;
  uint64_t window_offset_ = 0;
  size_t window_len_ = 0;
};

}  // namespace zip

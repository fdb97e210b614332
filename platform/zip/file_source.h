// A byte source over a file, read through the wide Win32 file API.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/zip/reader.h"

namespace zip {

using UniqueHandle = platform::unique_handle;

// Reads a file at any offset. Small reads are served from a read-ahead
// window, so walking the headers of many small entries costs few system
// calls; large reads go straight into the caller's buffer.
class FileSource : public ByteSource {
 public:
  // Opens `path` for reading (others may read it too); false on failure,
  // with GetLastError() telling why.
  bool open(const std::wstring& path);
  uint64_t size() const override { return size_; }
  std::optional<size_t> read_at(uint64_t offset, std::span<uint8_t> out) override;

 private:
  std::optional<size_t> read_file(uint64_t offset, uint8_t* out, size_t n);

  UniqueHandle file_;
  uint64_t size_ = 0;
  std::vector<uint8_t> window_;
  uint64_t window_offset_ = 0;
  size_t window_len_ = 0;
};

}  // namespace zip

// The file byte source.
#include "platform/zip/file_source.h"

#include <algorithm>
#include <cstring>

namespace zip {

namespace {
// Bytes read ahead at once. Requests of half this size (524288) or more bypass the window.
constexpr size_t kWindowSize = 1024 * 1024;
}

bool FileSource::open(const std::wstring& path) {
  file_.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file_) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_.get(), &size)) {
    // Closing the handle may change the last error, which the caller is promised, so it is saved
    // across the reset.
    DWORD error = GetLastError();
    file_.reset();
    SetLastError(error);
    return false;
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
  // Drops what was read ahead from a file opened earlier; an empty window matches no request.
  window_len_ = 0;
  return true;
}

// Returns fewer than n bytes only at the end of the file. The OVERLAPPED carries the position, so
// no separate seek is needed.
std::optional<size_t> FileSource::read_file(uint64_t offset, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    uint64_t pos = offset + done;
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 64u << 20));
    DWORD got = 0;
    if (!ReadFile(file_.get(), out + done, chunk, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::optional<size_t> FileSource::read_at(uint64_t offset, std::span<uint8_t> out) {
  if (offset >= size_ || out.empty()) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), size_ - offset));
  if (n >= kWindowSize / 2) return read_file(offset, out.data(), n);
  // The request must lie wholly inside the window. With 1048576 bytes held from 0, 46 bytes at
  // 1048560 would end at 1048606, so the window is refilled from 1048560.
  if (offset < window_offset_ || offset + n > window_offset_ + window_len_) {
    window_.resize(kWindowSize);
    auto got = read_file(offset, window_.data(), window_.size());
    if (!got) {
      // A failed refill may have overwritten part of the buffer, so its old contents no longer
      // count.
      window_len_ = 0;
      return std::nullopt;
    }
    window_offset_ = offset;
    window_len_ = *got;
  }
  size_t have = static_cast<size_t>(std::min<uint64_t>(n, window_offset_ + window_len_ - offset));
  std::memcpy(out.data(), window_.data() + (offset - window_offset_), have);
  return have;
}

}  // namespace zip

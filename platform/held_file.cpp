// HeldFile over the wide file API.
#include "platform/held_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/handles.h"
#include "platform/text.h"

namespace platform {

std::unique_ptr<HeldFile> HeldFile::open(const char* path) {
  if (!path || !*path) return nullptr;
  // The ANSI path is widened first, so that a GBK trail byte that looks like
  // '\\' is never taken for a separator.
  const std::optional<std::wstring> wide = to_wide_strict(path);
  if (!wide) return nullptr;
  unique_handle file(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr));
  if (!file) return nullptr;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return nullptr;
  return std::unique_ptr<HeldFile>(
      new HeldFile(file.release(), static_cast<uint64_t>(size.QuadPart)));
}

HeldFile::~HeldFile() { CloseHandle(handle_); }

std::optional<size_t> HeldFile::read_at(uint64_t offset, void* out, size_t n) const {
  if (offset >= size_) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
  auto* p = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    OVERLAPPED at{};
    const uint64_t pos = offset + done;
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 64u << 20));
    DWORD got = 0;
    if (!ReadFile(handle_, p + done, chunk, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace platform

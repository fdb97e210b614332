// File reads shared by verifying and signing.
#include <vector>

#include "platform/signature/internal.h"

namespace sig::detail {

namespace {

// Large blocks keep the hash fed; a plain read (not a mapped view) reports a
// failing disk as an error instead of an exception in the middle of the hash.
constexpr DWORD kBlockSize = 1 << 20;

bool seek(const platform::unique_handle& f, std::uint64_t offset) {
  LARGE_INTEGER pos;
  pos.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(f.get(), pos, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

platform::unique_handle open_for_reading(const std::wstring& path) {
  if (path.empty()) return platform::unique_handle();
  return platform::unique_handle(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool file_size(const platform::unique_handle& f, std::uint64_t& size) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(f.get(), &s) || s.QuadPart < 0) return false;
  size = static_cast<std::uint64_t>(s.QuadPart);
  return true;
}

bool read_at(const platform::unique_handle& f, std::uint64_t offset, void* buffer,
             std::size_t size) {
  if (!seek(f, offset)) return false;
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const DWORD want = size > kBlockSize ? kBlockSize : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(f.get(), p, want, &got, nullptr) || got == 0) return false;
    p += got;
    size -= got;
  }
  return true;
}

bool hash_range(const platform::HeldFile& f, std::uint64_t offset, std::uint64_t length,
                Sha256& hash) {
  std::vector<char> block(kBlockSize);
  while (length > 0) {
    const std::size_t want = length > kBlockSize ? kBlockSize : static_cast<std::size_t>(length);
    const std::optional<std::size_t> got = f.read_at(offset, block.data(), want);
    if (!got || *got == 0) return false;
    hash.update(block.data(), *got);
    offset += *got;
    length -= *got;
  }
  return hash.ok();
}

}  // namespace sig::detail

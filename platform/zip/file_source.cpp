// The file byte source.
#include "platform/zip/file_source.h"

#include <algorithm>
#include <cstring>

namespace zip {

namespace {
// Bytes read ahead at once. Requests of half this size (524288) or more bypass the window.
constexpr size_t kWindowSize = 1024 * 1024;
}

std::optional<size_t> FileSource::read_at(uint64_t offset, std::span<uint8_t> out) {
  const uint64_t size = file_.size();
  if (offset >= size || out.empty()) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), size - offset));
  if (n >= kWindowSize / 2) return file_.read_at(offset, out.data(), n);
  if (offset < window_offset_ || offset + n > window_offset_ + window_len_) {
    window_.resize(kWindowSize);
    auto got = file_.read_at(offset, window_.data(), window_.size());
    if (!got) {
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

// A file held open for reading while others are kept from changing it, so
// that every reader sees the same bytes from the first read to the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// A file opened once for reading, sharing read access only: while it is
// held, nobody can write, move or delete it.
class HeldFile {
 public:
  // Opens `path` (an ANSI text). Null when it cannot be opened: missing, a
  // folder, not a valid name, or already open for writing or deleting.
  static std::unique_ptr<HeldFile> open(const char* path);
  ~HeldFile();  // closes
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // The size at opening; it cannot change while the file is held.
  uint64_t size() const { return size_; }
  // Copies up to `n` bytes from `offset` into `out`; returns how many were
  // copied (fewer only at the end of the file), or nothing on a read error.
  // Each read names its own offset, so readers need not share a position.
  std::optional<size_t> read_at(uint64_t offset, void* out, size_t n) const;

 private:
  HeldFile(void* handle, uint64_t size) : handle_(handle), size_(size) {}
  void* handle_;  // the file's kernel handle
  uint64_t size_;
};

}  // namespace platform

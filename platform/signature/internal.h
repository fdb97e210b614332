// Inside the signature module: small owners of the Win32 and CNG handles it
// opens, so that no path forgets to close one, and the file reads it shares.
#pragma once

#include "platform/handles.h"
#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/held_file.h"
#include "platform/signature/signing.h"

namespace sig::detail {

struct AlgCloser {
  void operator()(void* h) const { BCryptCloseAlgorithmProvider(h, 0); }
};
struct KeyCloser {
  void operator()(void* h) const { BCryptDestroyKey(h); }
};
struct HashCloser {
  void operator()(void* h) const { BCryptDestroyHash(h); }
};
using unique_alg = std::unique_ptr<void, AlgCloser>;
using unique_key = std::unique_ptr<void, KeyCloser>;
using unique_hash = std::unique_ptr<void, HashCloser>;

inline bool nt_success(NTSTATUS s) { return s >= 0; }

// An algorithm provider by name (BCRYPT_SHA256_ALGORITHM and so on); empty when
// CNG has none.
inline unique_alg open_algorithm(const wchar_t* name) {
  BCRYPT_ALG_HANDLE h = nullptr;
  if (!nt_success(BCryptOpenAlgorithmProvider(&h, name, nullptr, 0))) return nullptr;
  return unique_alg(h);
}

// A file handle; closed when the owner goes.
using File = platform::unique_handle;

// Opens a file for reading; others may read it meanwhile but not change it.
File open_for_reading(const std::wstring& path);
// The size of an open file; nothing on failure.
bool file_size(const File& f, std::uint64_t& size);
// Reads exactly `size` bytes at `offset`; false when fewer are there.
bool read_at(const File& f, std::uint64_t offset, void* buffer, std::size_t size);

// Feeds `length` bytes from `offset` of the held file to `hash` in large
// blocks; false on a read error or when the file ends first.
bool hash_range(const platform::HeldFile& f, std::uint64_t offset, std::uint64_t length,
                sig::Sha256& hash);

}  // namespace sig::detail

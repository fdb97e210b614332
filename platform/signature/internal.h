// Inside the signature module: small owners of the Win32 and CNG handles it
// opens, so that no path forgets to close one, and the file reads it shares.
#pragma once

#include "platform/handles.h"
#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <string>

#include "platform/held_file.h"
#include "platform/signature/signing.h"

namespace sig::detail {

// How each kind of CNG object is given back, for platform::unique_resource.
inline void close_algorithm(BCRYPT_ALG_HANDLE h) { BCryptCloseAlgorithmProvider(h, 0); }
inline void destroy_key(BCRYPT_KEY_HANDLE h) { BCryptDestroyKey(h); }
inline void destroy_hash(BCRYPT_HASH_HANDLE h) { BCryptDestroyHash(h); }

inline bool nt_success(NTSTATUS s) { return s >= 0; }

// An algorithm provider by name (BCRYPT_SHA256_ALGORITHM and so on); empty when
// CNG has none.
inline platform::unique_resource<BCRYPT_ALG_HANDLE, close_algorithm> open_algorithm(
    const wchar_t* name) {
  BCRYPT_ALG_HANDLE h = nullptr;
  if (!nt_success(BCryptOpenAlgorithmProvider(&h, name, nullptr, 0))) return {};
  return platform::unique_resource<BCRYPT_ALG_HANDLE, close_algorithm>(h);
}

// Opens a file for reading; others may read it meanwhile but not change it.
platform::unique_handle open_for_reading(const std::wstring& path);
// The size of an open file; nothing on failure.
bool file_size(const platform::unique_handle& f, std::uint64_t& size);
// Reads exactly `size` bytes at `offset`; false when fewer are there.
bool read_at(const platform::unique_handle& f, std::uint64_t offset, void* buffer,
             std::size_t size);

// Feeds `length` bytes from `offset` of the held file to `hash` in large
// blocks; false on a read error or when the file ends first.
bool hash_range(const platform::HeldFile& f, std::uint64_t offset, std::uint64_t length,
                sig::Sha256& hash);

}  // namespace sig::detail

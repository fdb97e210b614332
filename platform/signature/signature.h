// The update archive's signature: ECDSA P-256 over SHA-256 in the ZIP comment.
#pragma once

namespace sig {

// True when the archive at `path` carries a good signature by the public key
// `public_key_hex` (128 hex digits: X then Y, big-endian).
bool verify_archive_file(const char* path, const char* public_key_hex);

}  // namespace sig

// The update archive's signature: ECDSA P-256 over SHA-256 in the ZIP comment.
#pragma once

namespace sig {

// True when the archive at `path` (an ANSI text) carries a good signature by
// the public key `public_key_hex` (128 hex digits: X then Y, big-endian). False
// for a malformed key, a missing or unreadable file, a file that does not end
// with a signature comment, and a signature that does not verify.
bool verify_archive_file(const char* path, const char* public_key_hex);

}  // namespace sig

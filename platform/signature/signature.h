// The update archive's signature: ECDSA P-256 over SHA-256 in the ZIP comment.
#pragma once

namespace platform {
class HeldFile;
}

namespace sig {

// True when the held archive carries a good signature by the public key
// `public_key_hex` (128 hex digits: X then Y, big-endian). False for a
// malformed key, a read error, a file that does not end with a signature
// comment, and a signature that does not verify. Whoever extracts the archive
// afterwards reads the same opening, so the bytes checked are the bytes used.
bool verify_archive(const platform::HeldFile& file, const char* public_key_hex);

// The same for the archive at `path` (an ANSI text), opened for the check
// alone; also false for a missing or unreadable file.
bool verify_archive_file(const char* path, const char* public_key_hex);

}  // namespace sig

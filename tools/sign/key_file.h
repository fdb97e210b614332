// The private key file of the signing tool: a short text of three lines,
//   VRNT-KEY1
//   private: <64 hex digits of d>
//   public: <128 hex digits of X and Y>
// (lines may end with CR LF).
#pragma once

#include <string>

#include "platform/signature/signing.h"

namespace signtool {

// The key in `path`; on failure false with a message in `error`.
bool read_key_file(const char* path, sig::KeyPair& key, std::string& error);
// Writes `key` to a new file at `path`; never replaces an existing file, so a
// maker's key is not lost by running keygen twice. On failure false with a
// message in `error` and no file left behind.
bool write_key_file(const char* path, const sig::KeyPair& key, std::string& error);

// The text of a key file for `key`.
std::string key_file_text(const sig::KeyPair& key);

}  // namespace signtool

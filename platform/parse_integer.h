// Reading an integer written as text in stored values: decimal, or
// hexadecimal after "0x" (colours are mostly written so).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace platform {

// The whole text as one integer in C notation ("123", "-5", "0x96808080";
// a leading 0 means octal); nothing when the text is empty, has anything after
// the number or the number does not fit 64 bits.
inline std::optional<int64_t> parse_integer(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 0);
  if (errno == ERANGE || end == text.c_str() || *end != '\0') return std::nullopt;
  return static_cast<int64_t>(n);
}

}  // namespace platform

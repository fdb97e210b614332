// Strict decoding of the input's bytes, as the program decodes names: nothing
// for an invalid sequence. glibc's GBK table is close to code page 936.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

// `cd` converts from the input's encoding to WCHAR_T.
inline std::optional<std::wstring> decode(iconv_t cd, const uint8_t* data, size_t size) {
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::wstring out(size + 1, L'\0');
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
  size_t in_left = size;
  char* o = reinterpret_cast<char*>(out.data());
  size_t out_left = out.size() * sizeof(wchar_t);
  if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1) || in_left != 0)
    return std::nullopt;
  out.resize(out.size() - out_left / sizeof(wchar_t));
  return out;
}

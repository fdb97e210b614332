// Converting texts between a code page (the ANSI one, 936 here, or UTF-8)
// and UTF-16, which the wide Win32 calls and GDI+ take.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `text` in code page `cp` as UTF-16; bytes not valid there become U+FFFD.
inline std::wstring to_wide(std::string_view text, UINT cp = CP_ACP) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(cp, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(cp, 0, text.data(), size, out.data(), n);
  return out;
}

// `text` in code page `cp` as UTF-16; nothing when it is not valid there.
inline std::optional<std::wstring> to_wide_strict(std::string_view text, UINT cp = CP_ACP) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), n) != n)
    return std::nullopt;
  return out;
}

// UTF-16 `text` in code page `cp`.
inline std::string from_wide(std::wstring_view text, UINT cp = CP_ACP) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(cp, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(cp, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// True when two names are the same in any letter case, as the file system
// compares file names.
inline bool same_name_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform

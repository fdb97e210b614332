// An entry name as a path inside the target.
#include "platform/zip/entry_name.h"

namespace zip {

std::optional<std::wstring> relative_entry_path(std::wstring_view decoded) {
  if (decoded.empty()) return std::nullopt;
  std::wstring name(decoded);
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
    if (c == L'\0' || c == L':') return std::nullopt;
  }
  if (name[0] == L'\\') return std::nullopt;  // rooted, or "\\server\share"
  int depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find(L'\\', start);
    if (end == std::wstring::npos) end = name.size();
    std::wstring_view part = std::wstring_view(name).substr(start, end - start);
    if (part == L"..") {
      if (--depth < 0) return std::nullopt;
    } else if (!part.empty() && part != L".") {
      // Windows drops trailing dots and blanks from a name, so a part made
      // only of them would not be the name it shows.
      if (part.find_first_not_of(L". ") == std::wstring_view::npos) return std::nullopt;
      ++depth;
    }
    start = end + 1;
  }
  return name;
}

}  // namespace zip

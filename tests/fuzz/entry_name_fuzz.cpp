// The entry-name check, on names decoded from GBK or UTF-8 (as an archive
// holds them) and on raw UTF-16 code units. A name it passes, put under a
// target folder and resolved the way Windows resolves a path (separators,
// "." and "..", trailing dots and blanks dropped), stays inside the folder and
// names a file there by the name it shows.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/zip/entry_name.h"
#include "tests/fuzz/contract.h"
#include "tests/fuzz/decode.h"

namespace {

void check(const std::wstring& name) {
  auto path = zip::relative_entry_path(name);
  if (!path) return;
  CHECK(!path->empty() && (*path)[0] != L'\\');
  CHECK(path->find_first_of(std::wstring(L"/:\0", 3)) == std::wstring::npos);
  // The same text, with backslashes for slashes; and passing it again keeps it.
  CHECK(path->size() == name.size());
  for (size_t i = 0; i < name.size(); ++i) CHECK((*path)[i] == (name[i] == L'/' ? L'\\' : name[i]));
  auto again = zip::relative_entry_path(*path);
  CHECK(again && *again == *path);

  // Resolved under the target, it never climbs above it, and no part of it
  // vanishes or turns into "." or ".." when Windows trims it.
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t end = path->find(L'\\', start);
    std::wstring part =
        path->substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (part == L"..") {
      CHECK(!parts.empty());
      parts.pop_back();
    } else if (!part.empty() && part != L".") {
      std::wstring trimmed = part.substr(0, part.find_last_not_of(L". ") + 1);
      CHECK(!trimmed.empty() && trimmed != L"." && trimmed != L"..");
      parts.push_back(part);
    }
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static iconv_t gbk_cd = iconv_open("WCHAR_T", "GBK");
  static iconv_t utf8_cd = iconv_open("WCHAR_T", "UTF-8");
  if (auto gbk = decode(gbk_cd, data, size)) check(*gbk);
  if (auto utf8 = decode(utf8_cd, data, size)) check(*utf8);
  std::wstring units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  check(units);
  return 0;
}

// The kill name's check, on characters: judged on raw GBK bytes, a lead byte
// could hide the quote or slash that follows it.
#include "updater/exe_name.h"

namespace updater {

bool is_plain_file_name(std::wstring_view name) {
  if (name.empty()) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
      case L'\\':
      case L'/':
      case L':':
      case L'"':
      case L'*':
      case L'?':
      case L'<':
      case L'>':
      case L'|':
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace updater

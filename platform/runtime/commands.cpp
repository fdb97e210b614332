// The run time's file, text and number commands.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/owned_text.h"
#include "platform/runtime/run_directory.h"
#include "platform/runtime/runtime.h"
#include "platform/text.h"

namespace rt {
namespace {

// Empty results are null pointers everywhere in the run time.
char* text_or_null(const char* text, size_t length) {
  if (!text || length == 0) return nullptr;
  auto* out = static_cast<char*>(alloc_block(static_cast<int32_t>(length + 1)));
  std::memcpy(out, text, length);
  out[length] = '\0';
  return out;
}

char* text_or_null(const char* text) { return text_or_null(text, text ? std::strlen(text) : 0); }

}  // namespace

char* ExeDirectory() {
  const std::string dir = platform::from_wide(core::run_directory_of(core::exe_path()));
  return text_or_null(dir.data(), dir.size());
}

char* run_directory_path(const char* name) {
  const OwnedText dir{ExeDirectory()};
  return join_texts({dir.get(), "\\", name});
}

char* SystemDirectory() {
  char dir[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryA(dir, sizeof dir);
  return n < sizeof dir ? text_or_null(dir, n) : nullptr;
}

char* ExeFileName() {
  const std::wstring path = core::exe_path();
  // Split as UTF-16: a GBK trail byte may look like a backslash.
  const std::string name = platform::from_wide(path.substr(path.find_last_of(L'\\') + 1));
  return text_or_null(name.data(), name.size());
}

bool RemoveFile(const char* path, bool even_read_only) {
  if (!path || !*path) return false;
  if (DeleteFileA(path)) return true;
  if (!even_read_only || GetLastError() != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !(attributes & FILE_ATTRIBUTE_READONLY))
    return false;
  if (!SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
  if (DeleteFileA(path)) return true;
  // Still in use, say: it stays as it was.
  SetFileAttributesA(path, attributes);
  return false;
}

double RoundHalfAway(double value, std::optional<int32_t> digits) {
  if (value == 0) return value;
  const int32_t d = digits.value_or(0);
  const double scale = std::pow(10.0, d < 0 ? -static_cast<double>(d) : static_cast<double>(d));
  double m = std::fabs(value);
  if (d > 0)
    m *= scale;
  else if (d < 0)
    m /= scale;
  // The bias lifts values that a double computation left just below a half.
  m += 1e-12;
  const double whole = std::trunc(m);
  double r = (m - whole >= 0.5) ? whole + 1 : whole;
  if (d > 0)
    r /= scale;
  else if (d < 0)
    r *= scale;
  return value < 0 ? -r : r;
}

char* ReadIniText(const char* file, const char* section, const char* key,
                  const char* default_text) {
  constexpr DWORD kBuffer = 10240;
  // The system trims the trailing blanks of the default it hands back, so the
  // default is given by us: asking with a sentinel default tells "missing"
  // apart from any value, and a second sentinel rules out a file whose value
  // happens to be the first one.
  static const char* const kMissing[] = {"\x01vrnt-missing-a\x01", "\x01vrnt-missing-b\x01"};
  // A null section or key would ask for the list of names instead.
  if (!section) section = "";
  if (!key) key = "";
  std::vector<char> buffer(kBuffer);
  for (const char* sentinel : kMissing) {
    GetPrivateProfileStringA(section, key, sentinel, buffer.data(), kBuffer, file ? file : "");
    // The length comes from the text: when a long value is cut before a
    // double-byte character, the count returned is one more than the text.
    if (std::strcmp(buffer.data(), sentinel) != 0) return text_or_null(buffer.data());
  }
  return text_or_null(default_text);
}

}  // namespace rt

// The run time's file, text and number commands.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/runtime/core.h"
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

bool RemoveFile(const char* path) {
  if (!path || !*path) return false;
  return DeleteFileA(path) != FALSE;
}

double RoundHalfAway(double value, std::optional<int32_t> digits) {
  if (value == 0) return value;
  const int32_t d = digits.value_or(0);
  const double scale = std::pow(10.0, d < 0 ? -static_cast<double>(d) : static_cast<double>(d));
  double m = std::fabs(value);
  if (d > 0) m *= scale;
  else if (d < 0) m /= scale;
  // The bias lifts values that a double computation left just below a half.
  m += 1e-12;
  const double whole = std::trunc(m);
  double r = (m - whole >= 0.5) ? whole + 1 : whole;
  if (d > 0) r /= scale;
  else if (d < 0) r *= scale;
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

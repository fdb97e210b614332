// The running executable set aside and removed again.
#include "platform/zip/self_update.h"

#include <windows.h>

#include <vector>

#include "platform/runtime/run_directory.h"
#include "platform/text.h"

namespace zip::self {

namespace {

constexpr int kAsideNames = 9;

// The path with "." and ".." parts folded and short names made long; the
// long form needs the file to exist, so a missing one keeps its full path.
std::wstring normalised(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  std::wstring long_form(full.size() + MAX_PATH, L'\0');
  n = GetLongPathNameW(full.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
  if (n == 0 || n >= long_form.size()) return full;
  long_form.resize(n);
  return long_form;
}

std::wstring file_name(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

struct OwnExe {
  std::wstring path;        // normalised
  std::wstring name;        // its long file name
  std::wstring short_name;  // its 8.3 name, when it has one
};

const OwnExe& own_exe() {
  static const OwnExe exe = [] {
    OwnExe e;
    e.path = normalised(rt::core::exe_path());
    e.name = file_name(e.path);
    std::wstring s(e.path.size() + 1, L'\0');
    const DWORD n = GetShortPathNameW(e.path.c_str(), s.data(), static_cast<DWORD>(s.size()));
    if (n > 0 && n < s.size()) {
      s.resize(n);
      e.short_name = file_name(s);
    }
    return e;
  }();
  return exe;
}

std::wstring aside_name(const std::wstring& exe, int n) {
  return n == 1 ? exe + L".old" : exe + L".old" + std::to_wstring(n);
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool remove_file(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(path.c_str()) != 0;
}

}  // namespace

bool is_own_executable(const std::wstring& path) {
  const OwnExe& exe = own_exe();
  if (exe.path.empty()) return false;
  // The name alone settles almost every entry; only a match costs the
  // lookups that make the whole path comparable.
  const std::wstring name = file_name(path);
  if (!platform::same_name_ignoring_case(name, exe.name) &&
      (exe.short_name.empty() || !platform::same_name_ignoring_case(name, exe.short_name)))
    return false;
  return platform::same_name_ignoring_case(normalised(path), exe.path);
}

std::optional<std::wstring> set_aside() {
  const std::wstring& exe = own_exe().path;
  if (exe.empty()) return std::nullopt;
  for (int n = 1; n <= kAsideNames; ++n) {
    const std::wstring aside = aside_name(exe, n);
    // An earlier run's file that is still there and cannot go (its program
    // may still be running) keeps its name; the next one is tried.
    if (exists(aside) && !remove_file(aside)) continue;
    if (MoveFileExW(exe.c_str(), aside.c_str(), 0)) return aside;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

void remove_set_aside() {
  const std::wstring exe = own_exe().path;
  if (exe.empty()) return;
  for (int n = 1; n <= kAsideNames; ++n) {
    const std::wstring aside = aside_name(exe, n);
    if (!exists(aside) || remove_file(aside)) continue;
    MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

}  // namespace zip::self

// The run time's process commands: starting programs and finding running ones.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/handles.h"
#include "platform/runtime/runtime.h"

namespace rt {
namespace {

using platform::unique_handle;

// The show command of the new process's first window for window modes 1..6;
// modes outside count as the nearest end.
WORD show_command(int32_t mode) {
  static const WORD kShow[] = {SW_HIDE,          SW_SHOWNORMAL,     SW_SHOWMINIMIZED,
                               SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE};
  if (mode < 1) mode = 1;
  if (mode > 6) mode = 6;
  return kShow[mode - 1];
}

// What CreateProcessA is given: the program's path (empty: the system finds
// the first word of the command line) and the command line.
struct Program {
  std::string application;
  std::string command_line;
};

bool is_file(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Without an application name the system splits an unquoted command line at
// each blank and runs the first prefix that names a program, so that
// "C:\Program Files\App\App.exe" may start "C:\Program.exe". A path is
// therefore always given as the application name, never left to that search.
Program program_of(const char* command_line) {
  const std::string line(command_line);
  // A bare name (no folder, no drive) is still found the system's way. Looked
  // at in UTF-16, since a GBK trail byte may look like a backslash.
  const bool has_folder = platform::to_wide(line).find_first_of(L"\\/:") != std::wstring::npos;
  if (has_folder && is_file(command_line)) return {line, "\"" + line + "\""};
  if (line[0] == '"') {
    // GBK trail bytes never take the value of a quote, so a byte scan finds it.
    const size_t close = line.find('"', 1);
    if (close != std::string::npos && close > 1) return {line.substr(1, close - 1), line};
  }
  return {"", line};
}

}  // namespace

bool StartProcess(const char* command_line, std::optional<bool> wait,
                  std::optional<int32_t> window_mode, std::optional<int32_t> wait_limit_ms) {
  if (!command_line || !*command_line) return false;
  const Program program = program_of(command_line);
  // CreateProcessA may write into the command line.
  std::vector<char> line(program.command_line.begin(), program.command_line.end());
  line.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show_command(window_mode.value_or(2));
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.application.empty() ? nullptr : program.application.c_str(),
                      line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  const unique_handle process(info.hProcess);
  const unique_handle thread(info.hThread);

  const DWORD limit =
      wait_limit_ms ? static_cast<DWORD>(std::max<int32_t>(*wait_limit_ms, 0)) : INFINITE;
  if (wait.value_or(false))
    WaitForSingleObject(process.get(), limit);
  else
    WaitForInputIdle(process.get(),
                     std::min<DWORD>(limit, 1000));  // a console program gives no idle state
  return true;
}

bool ProcessRunning(const char* image_name) {
  if (!image_name || !*image_name) return false;
  const std::wstring wanted = platform::to_wide(image_name);
  if (wanted.empty()) return false;

  const unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    // The snapshot names each process by its executable's file name.
    if (platform::same_name_ignoring_case(entry.szExeFile, wanted)) return true;
  }
  return false;
}

}  // namespace rt

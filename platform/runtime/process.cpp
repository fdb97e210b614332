// The run time's process commands: starting programs and finding running ones.
#include <windows.h>
#include <tlhelp32.h>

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
  static const WORD kShow[] = {SW_HIDE,          SW_SHOWNORMAL,      SW_SHOWMINIMIZED,
                               SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE,  SW_SHOWMINNOACTIVE};
  if (mode < 1) mode = 1;
  if (mode > 6) mode = 6;
  return kShow[mode - 1];
}

// An ANSI text in UTF-16, for comparing with the snapshot's names.
std::wstring widen(const char* text) { return platform::to_wide(text ? text : ""); }

}  // namespace

bool StartProcess(const char* command_line, std::optional<bool> wait,
                  std::optional<int32_t> window_mode) {
  if (!command_line || !*command_line) return false;
  // CreateProcessA may write into the command line.
  std::vector<char> line(command_line, command_line + std::strlen(command_line) + 1);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show_command(window_mode.value_or(2));
  PROCESS_INFORMATION info{};
  // No application name: the system takes the first word as the program and
  // looks for it as it looks for programs started by name.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return false;
  const unique_handle process(info.hProcess);
  const unique_handle thread(info.hThread);

  if (wait.value_or(false))
    WaitForSingleObject(process.get(), INFINITE);
  else
    WaitForInputIdle(process.get(), 1000);  // a console program gives no idle state
  return true;
}

bool ProcessRunning(const char* image_name) {
  if (!image_name || !*image_name) return false;
  const std::wstring wanted = widen(image_name);
  if (wanted.empty()) return false;

  const unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    // The snapshot names each process by its executable's file name.
    if (CompareStringOrdinal(entry.szExeFile, -1, wanted.c_str(),
                             static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL)
      return true;
  }
  return false;
}

}  // namespace rt

// What the probe programs share: the identifiers of their windows, and their
// log, one line a fact appended to ends.log in the current folder, which the
// tests read back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace probe {

// The windows and the timer of the probes' definitions.
constexpr uint32_t kMain = 4096, kMainTimer = 16, kSecond = 8192;

// The thread that runs the program's entry.
inline DWORD main_thread = 0;

inline void log(const std::string& line) {
  HANDLE f = CreateFileA("ends.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

inline std::string on_gui() { return GetCurrentThreadId() == main_thread ? "gui" : "other"; }

}  // namespace probe

// Placeholder of the run time's core until windows and the clean-up exist.
#include <windows.h>

#include <string>

#include "platform/runtime/control.h"

namespace rt {

void runtime_init() {}
void register_exit_routine(void (*)()) {}
void open_startup_window(uint32_t) {}
void run_message_loop() {}
// Ends the process directly; the routines passed to register_exit_routine were not kept, so none
// run.
void end_program(int32_t code) { ExitProcess(static_cast<UINT>(code)); }

// Code and message appear only when non-zero and non-empty: code 5 with a null message gives the
// heading, a blank line and the code. Window and control are not shown.
void report_runtime_error(const char* message, int32_t code, uint32_t window, uint32_t control) {
  std::string text = "运行时出错!";
  if (code != 0) text += "\r\n\r\n错误代码：" + std::to_string(code);
  if (message && *message) text += std::string("\r\n\r\n错误信息：") + message;
  text += "\r\n";
  MessageBoxA(nullptr, text.c_str(), "错误", MB_OK | MB_ICONERROR);
  // The cast makes the exit code 0xFFFFFFFF, which reads as -1 when signed.
  ExitProcess(static_cast<UINT>(-1));
}

bool program_ending() { return false; }
void set_unit_property(uint32_t, uint32_t, int32_t, int32_t, ValueCell) {}
void raise_control_event(uint32_t, uint32_t, int32_t) {}
bool OpenWindow(uint32_t, std::optional<uint32_t>, std::optional<bool>) { return false; }
void register_control_type(const ControlType&) {}
std::span<const uint8_t> resource_bytes(const char*) { return {}; }

const SupportLibrary& core_library() {
  // Both callbacks are empty functions, not null pointers.
  static const SupportLibrary library{"核心运行库", [] {}, [] {}};
  return library;
}

}  // namespace rt

// The run-time error box and the end with -1 that follows it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/runtime/definitions.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/error_box.h"

namespace rt {
namespace core {

std::string error_box_text(const char* message, int32_t code, uint32_t window, uint32_t control) {
  std::vector<std::string> lines{"运行时出错!"};
  if (code != 0) {
    lines.emplace_back();
    lines.push_back("错误代码：" + std::to_string(code));
  }
  if (message && *message) {
    lines.emplace_back();
    lines.push_back(std::string("错误信息：") + message);
  }
  char where[96];
  std::snprintf(where, sizeof where, "出错位置：窗口 0x%08X，控件 0x%08X",
                static_cast<unsigned>(window), static_cast<unsigned>(control));
  lines.emplace_back(where);
  if (window != 0) {
    // The tags are what a developer set to tell windows and controls apart.
    const auto def = find_definition(window);
    if (!def) {
      lines.emplace_back("找不到该窗口");
    } else {
      lines.push_back("窗口标记：" + platform::from_wide(platform::to_wide(def->tag, CP_UTF8)));
      if (control != 0) {
        const ControlDefinition* found = nullptr;
        for (const ControlDefinition& c : def->controls)
          if (c.def.id == control) found = &c;
        if (found)
          lines.push_back("控件标记：" +
                          platform::from_wide(platform::to_wide(found->tag, CP_UTF8)));
        else if (control == def->unit_id)
          lines.push_back("控件标记：" + platform::from_wide(platform::to_wide(def->tag, CP_UTF8)));
        else
          lines.emplace_back("找不到该控件");
      }
    }
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text + "\r\n";
}

}  // namespace core

void report_runtime_error(const char* message, int32_t code, uint32_t window, uint32_t control) {
  // No exit routine runs after a run-time error, the program's state being
  // no longer trusted, and the end is -1. Both hold from before the box is
  // shown: whatever ends the program while it is open (another thread's end
  // request, the last window closing) ends it the same way.
  core::latch_runtime_error();
  core::stop_dispatch();
  const std::string text = core::error_box_text(message, code, window, control);
  MessageBoxA(nullptr, text.c_str(), "错误", MB_OK | MB_ICONERROR);
  end_program(-1);
}

}  // namespace rt

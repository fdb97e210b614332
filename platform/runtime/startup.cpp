// runtime_init: the start of the run time on the thread that becomes the GUI
// thread. Kept apart from the end of the program, so that executables that
// never start the run time (the program's handler tests) need no window
// definitions.
#include <windows.h>
#include <ole2.h>

#include <string>

#include "platform/text.h"
#include "platform/runtime/definitions.h"
#include "platform/runtime/libraries.h"
#include "platform/runtime/owner_window.h"
#include "platform/runtime/run_directory.h"

namespace rt {
namespace core {
namespace {

constexpr wchar_t kOwnerClass[] = L"VrntRuntimeOwner";

HWND create_owner_window() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = owner_window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kOwnerClass;
  RegisterClassW(&wc);
  // A message-only window: it takes requests and is never shown.
  return CreateWindowExW(0, kOwnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                         nullptr);
}

void load_definitions(std::span<const HandlerBinding> handlers) {
  const std::span<const uint8_t> bytes = resource_bytes(kDefinitionsResource);
  try {
    if (bytes.empty()) throw DefinitionError("no window definitions");
    set_definitions(parse_definitions(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), handlers));
  } catch (const DefinitionError&) {
    report_runtime_error("载入窗口模板数据段出错!", 0, 0, 0);
  }
}

}  // namespace
}  // namespace core

using namespace core;

void runtime_init(std::span<const SupportLibrary* const> libraries,
                  std::span<const HandlerBinding> handlers) {
  is_constant_data(nullptr);  // the heap learns the constant sections' bounds now
  const bool ole = SUCCEEDED(OleInitialize(nullptr));
  const std::wstring dir = run_directory_of(exe_path());
  // "C:" alone would mean the drive's current folder, not its root.
  SetCurrentDirectoryW(dir.size() == 2 && dir[1] == L':' ? (dir + L"\\").c_str() : dir.c_str());
  record_start(create_owner_window(), ole);
  for (const SupportLibrary* library : libraries) start_library(*library);
  load_definitions(handlers);
}

}  // namespace rt

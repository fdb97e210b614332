// Shows the skinned message box from a second thread while the main thread
// runs the message loop of a window of its own, as the updater does when its
// download has ended; exits with the box's result (plus 100 when the window
// stayed disabled). Arguments: the title, the text, then the buttons (by
// default the success box).
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/control.h"
#include "platform/skin/skin.h"

namespace {

LRESULT CALLBACK app_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    PostQuitMessage(static_cast<int>(wp));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  skin::library().start();
  std::vector<std::string> argv;
  for (int i = 1; i < __argc; ++i) argv.emplace_back(__argv[i]);

  WNDCLASSA wc{};
  wc.lpfnWndProc = app_proc;
  wc.hInstance = instance;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = "VrntShowBoxApp";
  RegisterClassA(&wc);
  HWND app = CreateWindowA("VrntShowBoxApp", "show-box app", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                           40, 320, 200, nullptr, nullptr, instance, nullptr);

  std::thread box([&] {
    skin::MessageBoxArgs args;
    args.title = argv.empty() ? "恭喜" : argv[0].c_str();
    args.text = argv.size() < 2 ? "更新成功！确定后返回程序！" : argv[1].c_str();
    for (size_t i = 2; i < argv.size(); ++i) args.buttons.push_back(argv[i].c_str());
    if (args.buttons.empty()) args.buttons.push_back("确定");
    const int32_t result = skin::skin_message_box(args);
    // Tell the main thread whether its window was given back, and the result.
    const int enabled = IsWindowEnabled(app) ? 0 : 100;
    PostMessageA(app, WM_APP, static_cast<WPARAM>(result + enabled), 0);
  });

  MSG msg;
  int code = 0;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  code = static_cast<int>(msg.wParam);
  box.join();
  skin::library().program_ending();
  return code;
}

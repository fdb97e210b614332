// Creates a window but never reads a message: its starter's wait for input
// readiness can only end by its time limit. Runs until it is ended.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CreateWindowA("STATIC", "never idle (test)", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                nullptr, nullptr);
  for (;;) SleepEx(INFINITE, FALSE);
}

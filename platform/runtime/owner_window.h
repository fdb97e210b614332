// The hidden owner window: it takes the requests that other threads hand to
// the GUI thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/runtime/runtime.h"

namespace rt::core {

// The hidden owner window's messages.
inline constexpr UINT kEndRequest = WM_APP + 1;     // wParam: exit code
inline constexpr UINT kRaiseEvent = WM_APP + 2;     // lParam: PendingEvent*
inline constexpr UINT kWriteProperty = WM_APP + 3;  // lParam: PendingWrite*
HWND owner_window();
LRESULT CALLBACK owner_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Records what runtime_init set up; the calling thread becomes the GUI thread.
void record_start(HWND owner, bool ole_started);
struct PendingWrite {
  uint32_t window, control;
  int32_t property, element;
  ValueCell value;
};

}  // namespace rt::core

// A plain Win32 window that holds the kit's controls the way the run time's
// windows do (layer 0 painted first, messages offered topmost first), and
// renders them off-screen into a pixel array for the tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/control.h"

namespace skintest {

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> px;  // 0x00RRGGBB, top-down
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

inline int red(uint32_t c) { return (c >> 16) & 0xFF; }
inline int green(uint32_t c) { return (c >> 8) & 0xFF; }
inline int blue(uint32_t c) { return c & 0xFF; }

class TestWindow final : public rt::ControlHost {
 public:
  // A window as the run time makes one: fixed single border, caption and
  // system menu, no minimise or maximise box.
  TestWindow(int width, int height, const wchar_t* title = L"skin test") {
    static const bool registered = [] {
      WNDCLASSEXW wc{sizeof wc};
      wc.lpfnWndProc = &TestWindow::proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.lpszClassName = L"VrntSkinTestWindow";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(0, L"VrntSkinTestWindow", title,
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_BORDER, 100, 100, width,
                            height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  }
  ~TestWindow() override {
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }

  // Creates a control of the given type; layer 0 paints before layer 1.
  rt::Control& add(std::unique_ptr<rt::Control> (*create)(rt::ControlHost&, const rt::ControlDef&),
                   const rt::ControlDef& def, int layer) {
    controls_.push_back({layer, create(*this, def)});
    return *controls_.back().control;
  }

  // What the window shows: the button-face background, then the controls by
  // layer, as the run time's back buffer gets them.
  Pixels render() const {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    Pixels out;
    out.width = rc.right;
    out.height = rc.bottom;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = rc.right;
    bi.bmiHeader.biHeight = -rc.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, dib);
    FillRect(mem, &rc, GetSysColorBrush(COLOR_BTNFACE));
    for (int layer = 0; layer <= 1; ++layer)
      for (const auto& s : controls_)
        if (s.layer == layer) s.control->paint(mem);
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    out.px.assign(p, p + static_cast<size_t>(out.width) * out.height);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return out;
  }

  HWND hwnd() const override { return hwnd_; }
  void raise_event(uint32_t, int32_t) override {}
  void invalidate(const RECT* rect) override { InvalidateRect(hwnd_, rect, FALSE); }
  void update_now() override { ++updates; }

  // Sends a client-area mouse message as the system would deliver it.
  LRESULT mouse(UINT msg, int x, int y, WPARAM keys = 0) {
    return SendMessageW(hwnd_, msg, keys, MAKELPARAM(x, y));
  }

  int updates = 0;         // update_now calls
  int close_requests = 0;  // WM_CLOSE received (the window stays)

 private:
  struct Slot {
    int layer;
    std::unique_ptr<rt::Control> control;
  };

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
      for (auto it = self->controls_.rbegin(); it != self->controls_.rend(); ++it) {
        LRESULT result = 0;
        if (it->control->on_message(msg, wp, lp, result)) return result;
      }
      if (msg == WM_CLOSE) {
        ++self->close_requests;
        return 0;
      }
      if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
      }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  HWND hwnd_ = nullptr;
  std::vector<Slot> controls_;
};

// Dispatches every message waiting for this thread.
inline void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace skintest

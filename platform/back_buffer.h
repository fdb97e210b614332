// Painting a window through one back buffer: everything is drawn off screen and
// laid on the window in one go, so that no drawing is ever seen half done.
#pragma once

#include <windows.h>

namespace platform {

// Answers one WM_PAINT: BeginPaint, a buffer of the client area's size filled
// with the button face colour, and, when the scope ends, the buffer copied to
// the window and EndPaint.
class BackBuffer {
 public:
  explicit BackBuffer(HWND hwnd) : hwnd_(hwnd), target_(BeginPaint(hwnd, &ps_)) {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    width_ = rc.right - rc.left;
    height_ = rc.bottom - rc.top;
    if (width_ <= 0 || height_ <= 0) return;
    dc_ = CreateCompatibleDC(target_);
    bitmap_ = CreateCompatibleBitmap(target_, width_, height_);
    old_ = SelectObject(dc_, bitmap_);
    FillRect(dc_, &rc, GetSysColorBrush(COLOR_BTNFACE));
  }
  ~BackBuffer() {
    if (dc_) {
      BitBlt(target_, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
      SelectObject(dc_, old_);
      DeleteObject(bitmap_);
      DeleteDC(dc_);
    }
    EndPaint(hwnd_, &ps_);
  }
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;

  // The buffer to draw into; null when the client area is empty and there is
  // nothing to paint.
  HDC dc() const { return dc_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC target_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace platform

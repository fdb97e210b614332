// The mouse state of a row of buttons drawn by a control: which one is under
// the mouse, which one is held down and whether the mouse is still over it.
// The frame's caption buttons and the message box's push buttons share it.
#pragma once

#include <windows.h>
#include <windowsx.h>

#include <functional>
#include <utility>

namespace skin {

// A button's look: also the index of its image in a set of three.
enum ButtonLook { at_rest = 0, hot = 1, pressed = 2 };

class ButtonState {
 public:
  // `button_at`: the button under a point of the window (-1 when none);
  // `repaint`: asks for the repaint of one button (never called with -1).
  ButtonState(std::function<int(POINT)> button_at, std::function<void(int)> repaint)
      : button_at_(std::move(button_at)), repaint_(std::move(repaint)) {}

  ButtonLook look_of(int button) const {
    if (pressed_ >= 0) return pressed_ == button && pressed_inside_ ? pressed : at_rest;
    return hot_ == button ? hot : at_rest;
  }

  // Takes the mouse and capture messages of `hwnd` (the others pass by).
  // True when the message was the buttons' own: a press on a button, or the
  // release that ends one; the window then passes it on no further. A button
  // released over itself is clicked: `clicked` is its index, else -1.
  bool on_message(HWND hwnd, UINT msg, LPARAM lp, int& clicked) {
    clicked = -1;
    switch (msg) {
      case WM_MOUSEMOVE:
        mouse_move(hwnd, at(lp));
        return false;
      case WM_MOUSELEAVE:
        tracking_ = false;
        set_hot(-1);
        return false;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        const int over = at(lp);
        if (over < 0) return false;
        pressed_ = over;
        pressed_inside_ = true;
        SetCapture(hwnd);
        repaint(over);
        return true;
      }
      case WM_LBUTTONUP: {
        if (pressed_ < 0) return false;
        const int pressed = pressed_;
        const int over = at(lp);
        pressed_ = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        hot_ = over;
        repaint(pressed);
        repaint(over);
        if (over == pressed) clicked = pressed;
        return true;
      }
      case WM_CAPTURECHANGED:
        // Another window took the mouse: the press is over without a click.
        if (pressed_ >= 0 && reinterpret_cast<HWND>(lp) != hwnd) {
          repaint(pressed_);
          pressed_ = -1;
        }
        return false;
      default:
        return false;
    }
  }

 private:
  int at(LPARAM lp) const { return button_at_(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); }

  void repaint(int button) const {
    if (button >= 0) repaint_(button);
  }

  void set_hot(int button) {
    if (hot_ == button) return;
    repaint(hot_);
    hot_ = button;
    repaint(hot_);
  }

  void mouse_move(HWND hwnd, int over) {
    if (pressed_ >= 0) {
      const bool inside = over == pressed_;
      if (inside != pressed_inside_) {
        pressed_inside_ = inside;
        repaint(pressed_);
      }
      return;
    }
    set_hot(over);
    // Told when the mouse leaves the window, so that no button stays hot.
    if (over >= 0 && !tracking_) {
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
      tracking_ = TrackMouseEvent(&tme) != FALSE;
    }
  }

  std::function<int(POINT)> button_at_;
  std::function<void(int)> repaint_;
  int hot_ = -1, pressed_ = -1;
  bool pressed_inside_ = false, tracking_ = false;
};

}  // namespace skin

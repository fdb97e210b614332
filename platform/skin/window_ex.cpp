// WindowEx: the skinned frame. It takes the system's caption and border away
// from its window, paints the whole window, and draws its own caption bar with
// the icon, the caption text and the caption buttons.
#include <windowsx.h>

#include <array>
#include <vector>

#include "platform/skin/button_state.h"
#include "platform/skin/controls.h"
#include "platform/skin/draw.h"
#include "platform/text.h"

namespace skin {
namespace {

using namespace Gdiplus;

enum ButtonKind { close_button = -1, maximise_button = -2, minimise_button = -3 };

struct CaptionButton {
  // Zero matches no ButtonKind, so an entry without a kind can be drawn but does nothing when
  // clicked.
  int kind = 0;
  std::array<std::unique_ptr<Bitmap>, 3> looks;
  std::array<std::unique_ptr<Bitmap>, 3> restore_looks;  // the maximise button's
};

// The frame material of style 3: light blue caption bar over a paler body.
constexpr ARGB kBodyTop = 0xFFF7FAFD, kBodyBottom = 0xFFE8EFF7;
constexpr ARGB kCaptionTop = 0xFFE6F0FA, kCaptionBottom = 0xFFD2E2F3;
constexpr ARGB kCaptionRule = 0xFFBCD0E6;

class WindowEx final : public rt::Control {
 public:
  WindowEx(rt::ControlHost& host, const rt::ControlDef& def)
      : host_(host),
        button_state_([this](POINT pt) { return button_at(pt); },
                      [this](int i) { invalidate_button(i); }) {
    namespace ix = window_ex_prop;
    const auto& p = def.props;
    outer_line_ = static_cast<uint32_t>(prop_int(p, ix::kOuterLine, 0x96808080));
    inner_line_ = static_cast<uint32_t>(prop_int(p, ix::kInnerLine, 0x8CFFFFFF));
    show_icon_ = prop_bool(p, ix::kShowIcon, true);
    show_text_ = prop_bool(p, ix::kShowText, true);
    font_value_ = FontValue::from_json(prop(p, ix::kCaptionFont));
    font_ = make_font(font_value_);
    caption_colour_ = static_cast<COLORREF>(prop_int(p, ix::kCaptionColour, 0) & 0xFFFFFF);
    visible_ = def.visible && prop_bool(p, ix::kVisible, true);
    if (show_icon_) icon_ = load_image(image_name(prop(p, ix::kIcon)));
    caption_ = platform::to_wide(prop_text(p, ix::kCaption), CP_UTF8);
    if (const nlohmann::json* list = prop(p, ix::kButtons); list && list->is_array()) {
      for (const auto& entry : *list) buttons_.push_back(load_button(entry));
    }
    take_over_window();
  }

  void paint(HDC dc) override {
    if (!visible_) return;
    RECT rc;
    GetClientRect(host_.hwnd(), &rc);
    const int w = rc.right, h = rc.bottom;
    if (w <= 0 || h <= 0) return;
    Graphics g(dc);

    LinearGradientBrush body(Point(0, 0), Point(0, h), Color(kBodyTop), Color(kBodyBottom));
    g.FillRectangle(&body, 0, 0, w, h);
    LinearGradientBrush bar(Point(0, 0), Point(0, kCaptionHeight), Color(kCaptionTop),
                            Color(kCaptionBottom));
    g.FillRectangle(&bar, 0, 0, w, kCaptionHeight);
    SolidBrush rule{Color(kCaptionRule)};
    g.FillRectangle(&rule, 0, kCaptionHeight - 1, w, 1);

    draw_border(g, w, h);

    if (show_icon_ && icon_) {
      const int top = (kCaptionHeight - kCaptionIconSize) / 2;
      draw_image(g, *icon_, Rect(kCaptionIconLeft, top, kCaptionIconSize, kCaptionIconSize));
    }
    if (show_text_ && !caption_.empty()) {
      const float left = kCaptionIconLeft + kCaptionIconSize + 6.f;
      const float right = static_cast<float>(button_rect(0, w).left) - 4.f;
      StringFormat format;
      format.SetLineAlignment(StringAlignmentCenter);
      format.SetFormatFlags(StringFormatFlagsNoWrap);
      format.SetTrimming(StringTrimmingEllipsisCharacter);
      draw_text(g, caption_, RectF(left, 1.f, right - left, kCaptionHeight - 2.f), *font_,
                font_value_, caption_colour_, format);
    }
    const bool zoomed = IsZoomed(host_.hwnd());
    for (size_t i = 0; i < buttons_.size(); ++i) {
      const CaptionButton& b = buttons_[i];
      const auto& looks =
          zoomed && b.kind == maximise_button && b.restore_looks[0] ? b.restore_looks : b.looks;
      Bitmap* image = looks[button_state_.look_of(static_cast<int>(i))].get();
      if (!image) image = looks[at_rest].get();
      if (!image) continue;
      RECT r = button_rect(static_cast<int>(i), w);
      g.DrawImage(image, static_cast<INT>(r.left), static_cast<INT>(r.top));
    }
  }

  bool on_message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    switch (msg) {
      case WM_NCCALCSIZE:
        // The whole outer rectangle is client area.
        result = 0;
        return true;
      case WM_NCHITTEST:
        return on_hit_test(lp, result);
      case WM_MOUSEMOVE:
      case WM_MOUSELEAVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_LBUTTONUP:
      case WM_CAPTURECHANGED: {
        int clicked = -1;
        if (!button_state_.on_message(host_.hwnd(), msg, lp, clicked)) return false;
        result = 0;
        // Last: closing may end this control's window and with it this object.
        if (clicked >= 0) act(buttons_[static_cast<size_t>(clicked)].kind);
        return true;
      }
      case WM_SIZE:
        set_outline();
        host_.invalidate(nullptr);
        return false;
      default:
        return false;
    }
  }

 private:
  // The macros keep the sign: coordinates are negative on monitors left of or above the primary
  // one, and when a captured mouse is beyond the window's left or top edge.
  static POINT point_of(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

  static CaptionButton load_button(const nlohmann::json& entry) {
    CaptionButton b;
    if (!entry.is_object()) return b;
    if (auto it = entry.find("kind"); it != entry.end() && it->is_number_integer())
      b.kind = it->get<int>();
    auto load_set = [&](const char* key, std::array<std::unique_ptr<Bitmap>, 3>& set) {
      auto it = entry.find(key);
      if (it == entry.end() || !it->is_array()) return;
      // Reads at most three names, in the order of Look; a missing or non-string element leaves
      // its picture null.
      for (size_t i = 0; i < set.size() && i < it->size(); ++i)
        if ((*it)[i].is_string()) set[i] = load_image((*it)[i].get<std::string>());
    };
    load_set("images", b.looks);
    load_set("restore_images", b.restore_looks);
    return b;
  }

  void take_over_window() {
    HWND hwnd = host_.hwnd();
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    // The style bits go first, because the SWP_FRAMECHANGED below makes the system work the frame
    // out again from them.
    style &= ~static_cast<LONG_PTR>(WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style);
    LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    ex &= ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE |
                                 WS_EX_STATICEDGE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex);
    // The outer size stays; only the frame is recomputed, so the client area
    // grows to the whole window.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     SWP_NOOWNERZORDER);
    set_outline();
  }

  void set_outline() {
    HWND hwnd = host_.hwnd();
    RECT wr;
    GetWindowRect(hwnd, &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    // A minimised window's rectangle is not its working size, so the last region is kept
    // meanwhile.
    if (w <= 0 || h <= 0 || IsIconic(hwnd)) return;
    // The size is recorded before the region is set, so a WM_SIZE that brings no new size ends
    // here instead of cutting the same region again.
    if (w == outline_w_ && h == outline_h_) return;
    outline_w_ = w;
    outline_h_ = h;
    const int d = 2 * kFrameCornerRadius;
    // The rounded region comes out one pixel short at the right and bottom, hence w + 1 and h + 1;
    // the plain rectangle needs no such allowance.
    HRGN rgn = d > 0 ? CreateRoundRectRgn(0, 0, w + 1, h + 1, d, d) : CreateRectRgn(0, 0, w, h);
    // Once SetWindowRgn succeeds the system owns the region and it must not be deleted here; after
    // a failure it is still ours to free.
    if (rgn && !SetWindowRgn(hwnd, rgn, TRUE)) DeleteObject(rgn);
  }

  void draw_border(Graphics& g, int w, int h) {
    GraphicsState saved = g.Save();
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    const float r = static_cast<float>(kFrameCornerRadius);
    GraphicsPath outer, inner;
    // One-pixel pens centred on whole coordinates cover exactly one pixel
    // column (GDI+ puts pixel centres on whole numbers by default).
    add_rounded_rect(outer, RectF(0.f, 0.f, w - 1.f, h - 1.f), r);
    add_rounded_rect(inner, RectF(1.f, 1.f, w - 3.f, h - 3.f), std::max(0.f, r - 1));
    Pen outer_pen(argb(outer_line_), 1.f), inner_pen(argb(inner_line_), 1.f);
    g.DrawPath(&outer_pen, &outer);
    g.DrawPath(&inner_pen, &inner);
    g.Restore(saved);
  }

  // Buttons are packed against the right inset and so move with the window's width. Of three
  // buttons, index 0 starts three button sizes left of the inset and index 2 one size left of it.
  RECT button_rect(int i, int width) const {
    const int n = static_cast<int>(buttons_.size());
    const int left = width - kCaptionButtonRightInset - (n - i) * kCaptionButtonSize;
    return RECT{left, kCaptionButtonTop, left + kCaptionButtonSize,
                kCaptionButtonTop + kCaptionButtonSize};
  }

  // Takes client coordinates; -1 means that no button is there.
  int button_at(POINT pt) const {
    RECT rc;
    GetClientRect(host_.hwnd(), &rc);
    for (size_t i = 0; i < buttons_.size(); ++i) {
      RECT r = button_rect(static_cast<int>(i), rc.right);
      if (PtInRect(&r, pt)) return static_cast<int>(i);
    }
    return -1;
  }

  void invalidate_button(int i) {
    if (i < 0) return;
    RECT rc;
    GetClientRect(host_.hwnd(), &rc);
    RECT r = button_rect(i, rc.right);
    host_.invalidate(&r);
  }

  // This message carries screen coordinates, unlike the mouse messages handled here, hence the
  // conversion. Outside the caption bar the result is left untouched and the message counts as
  // unhandled.
  bool on_hit_test(LPARAM lp, LRESULT& result) {
    POINT pt = point_of(lp);
    ScreenToClient(host_.hwnd(), &pt);
    if (pt.y < 0 || pt.y >= kCaptionHeight) return false;
    // Over a caption button the mouse belongs to the button; elsewhere on the
    // bar the system drags the window as by its caption.
    result = button_at(pt) >= 0 ? HTCLIENT : HTCAPTION;
    return true;
  }

  void act(int kind) {
    HWND hwnd = host_.hwnd();
    switch (kind) {
      case close_button:
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        break;
      case maximise_button:
        // The window's own maximise box is off; ShowWindow does not ask it.
        ShowWindow(hwnd, IsIconic(hwnd) || IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
        break;
      case minimise_button:
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
      default:
        break;
    }
  }

  rt::ControlHost& host_;
  uint32_t outer_line_ = 0, inner_line_ = 0;
  bool show_icon_ = true, show_text_ = true, visible_ = true;
  FontValue font_value_;
  std::unique_ptr<Font> font_;
  COLORREF caption_colour_ = 0;
  std::unique_ptr<Bitmap> icon_;
  std::wstring caption_;
  std::vector<CaptionButton> buttons_;
  ButtonState button_state_;
  // The window size the region was last cut for; zero before the first time.
  int outline_w_ = 0, outline_h_ = 0;
};

}  // namespace

std::unique_ptr<rt::Control> create_window_ex(rt::ControlHost& host, const rt::ControlDef& def) {
  return std::make_unique<WindowEx>(host, def);
}

}  // namespace skin

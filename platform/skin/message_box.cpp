// The skinned message box: a WindowEx frame with the title as its caption, the
// text in a LabelEx, and a row of push buttons, run by a message loop of its
// own on the caller's thread.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/back_buffer.h"
#include "platform/skin/button_state.h"
#include "platform/skin/controls.h"
#include "platform/skin/draw.h"
#include "platform/text.h"
#include "platform/skin/skin.h"

namespace skin {
namespace {

using namespace Gdiplus;

constexpr wchar_t kClassName[] = L"VrntSkinMessageBox";
constexpr int kMargin = 24;
constexpr int kMinWidth = 300, kMaxTextWidth = 480;
constexpr int kButtonHeight = 26, kButtonMinWidth = 76, kButtonGap = 10;
constexpr float kButtonCornerRadius = 3.f;

// The box's own stand-in for the run time's window: the controls ask it to
// repaint.
class BoxHost final : public rt::ControlHost {
 public:
  HWND window = nullptr;
  HWND hwnd() const override { return window; }
  void raise_event(uint32_t, int32_t) override {}
  void invalidate(const RECT* rect) override { InvalidateRect(window, rect, FALSE); }
  void update_now() override { UpdateWindow(window); }
};

// `rect` is in client coordinates once laid out; during layout its `right` holds only the width.
struct PushButton {
  std::wstring caption;
  RECT rect{};
};

struct Box {
  BoxHost host;
  std::unique_ptr<rt::Control> frame, label;
  std::vector<PushButton> buttons;
  FontValue font_value;
  std::unique_ptr<Font> font;
  int default_button = 0;
  ButtonState button_state{
      [this](POINT pt) { return button_at(pt); },
      [this](int i) { InvalidateRect(host.window, &buttons[static_cast<size_t>(i)].rect, FALSE); }};
  bool done = false;
  int32_t result = 0;

  int button_at(POINT pt) const {
    for (size_t i = 0; i < buttons.size(); ++i)
      if (PtInRect(&buttons[i].rect, pt)) return static_cast<int>(i);
    return -1;
  }
  // The first answer wins: a later close or key press can't replace it. The message loop sees
  // `done` after the current message is dispatched.
  void finish(int32_t number) {
    if (done) return;
    done = true;
    result = number;
  }
  // Closing without a button counts as the last button.
  void close_without_button() { finish(static_cast<int32_t>(buttons.size())); }
};

void paint_button(Graphics& g, const Box& box, int i) {
  const PushButton& b = box.buttons[static_cast<size_t>(i)];
  const ButtonLook look = box.button_state.look_of(i);
  const bool pressed = look == pressed, hot = look == hot;
  const RectF r(static_cast<REAL>(b.rect.left), static_cast<REAL>(b.rect.top),
                b.rect.right - b.rect.left - 1.f, b.rect.bottom - b.rect.top - 1.f);
  GraphicsPath path;
  add_rounded_rect(path, r, kButtonCornerRadius);
  ARGB top = 0xFFFDFEFF, bottom = 0xFFE1EAF4;
  if (hot) top = 0xFFEEF6FE, bottom = 0xFFCFE3F7;
  if (pressed) top = 0xFFBFD6EF, bottom = 0xFFD3E3F4;
  GraphicsState saved = g.Save();
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  LinearGradientBrush fill(PointF(0, r.Y), PointF(0, r.GetBottom() + 1), Color(top), Color(bottom));
  g.FillPath(&fill, &path);
  // The default button wears a stronger edge: Enter presses it.
  Pen edge(Color(i == box.default_button ? 0xFF3D7CC2 : 0xFF8EA7C3), 1.f);
  g.DrawPath(&edge, &path);
  g.Restore(saved);
  StringFormat format;
  format.SetAlignment(StringAlignmentCenter);
  format.SetLineAlignment(StringAlignmentCenter);
  format.SetFormatFlags(StringFormatFlagsNoWrap);
  RectF text_box(static_cast<REAL>(b.rect.left), static_cast<REAL>(b.rect.top + (pressed ? 1 : 0)),
                 static_cast<REAL>(b.rect.right - b.rect.left),
                 static_cast<REAL>(b.rect.bottom - b.rect.top));
  draw_text(g, b.caption, text_box, *box.font, box.font_value, RGB(0, 0, 0), format);
}

void on_paint(HWND hwnd, Box& box) {
  const platform::BackBuffer buffer(hwnd);
  if (!buffer.dc()) return;
  box.frame->paint(buffer.dc());
  box.label->paint(buffer.dc());
  Graphics g(buffer.dc());
  for (size_t i = 0; i < box.buttons.size(); ++i) paint_button(g, box, static_cast<int>(i));
}

LRESULT CALLBACK box_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Box* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!box || !box->frame) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_PAINT:
      on_paint(hwnd, *box);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
      if (wp == VK_RETURN || wp == VK_SPACE) {
        box->finish(box->default_button + 1);
        return 0;
      }
      if (wp == VK_ESCAPE) {
        box->close_without_button();
        return 0;
      }
      break;
    case WM_CLOSE:
      box->close_without_button();
      return 0;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      // The frame's caption buttons follow the mouse too: what the push
      // buttons do not take goes on to the frame.
      int clicked = -1;
      if (!box->button_state.on_message(hwnd, msg, lp, clicked)) break;
      if (clicked >= 0) box->finish(clicked + 1);
      return 0;
    }
    default:
      break;
  }
  LRESULT result = 0;
  if (box->frame->on_message(msg, wp, lp, result)) return result;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void register_class() {
  // The static's initialiser runs once even with several threads, so later boxes reuse the class.
  static const bool registered = [] {
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = box_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// The stored values of the box's frame: the kit's default look, the caption
// being the title and one caption button, close.
rt::ControlDef frame_def(const std::wstring& title) {
  namespace ix = window_ex_prop;
  auto key = [](int index) { return std::to_string(index); };
  rt::ControlDef def;
  def.type = "WindowEx";
  def.props = {{key(ix::kStyle), 3},
               {key(ix::kOuterLine), 0x96808080u},
               {key(ix::kInnerLine), 0x8CFFFFFFu},
               {key(ix::kButtons),
                nlohmann::json::array(
                    {{{"kind", -1}, {"images", {"BTN_CLOSE_0", "BTN_CLOSE_1", "BTN_CLOSE_2"}}}})},
               {key(ix::kShowIcon), true},
               {key(ix::kShowText), true},
               {key(ix::kCaptionColour), 0},
               {key(ix::kIcon), {{"image", "CAPTION_ICON"}}},
               {key(ix::kCaption), platform::from_wide(title, CP_UTF8)}};
  return def;
}

// Holds just the windows that were enabled before, so that restoring them doesn't enable one the
// program had disabled.
struct DisabledWindows {
  HWND box = nullptr;
  std::vector<HWND> windows;
};

BOOL CALLBACK disable_one(HWND hwnd, LPARAM lp) {
  auto* d = reinterpret_cast<DisabledWindows*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == GetCurrentProcessId() && hwnd != d->box && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    d->windows.push_back(hwnd);
  }
  return TRUE;
}

// The box's size and the text's place, from the text's and the buttons'
// own sizes.
struct Layout {
  int width = 0, height = 0;
  int text_top = 0, text_height = 0;
};

void add_buttons(Box& box, const MessageBoxArgs& args) {
  if (args.buttons.empty()) {
    box.buttons.push_back(PushButton{L"确定"});
  } else {
    for (const char* caption : args.buttons)
      box.buttons.push_back(PushButton{platform::to_wide(caption ? caption : "")});
  }
}

// The text's own size, within bounds, decides the box's width; the buttons
// are centred in a row below the text.
Layout lay_out(Box& box, const std::wstring& text) {
  StringFormat measure_format;
  const SizeF text_size = measure_text(text.empty() ? L" " : text, *box.font,
                                       static_cast<float>(kMaxTextWidth), measure_format);
  int buttons_width = 0;
  for (auto& b : box.buttons) {
    const SizeF s = measure_text(b.caption, *box.font, 1000.f, measure_format);
    const int w = std::max(kButtonMinWidth, static_cast<int>(s.Width) + 24);
    b.rect.right = w;  // width for now
    buttons_width += w;
  }
  buttons_width += kButtonGap * static_cast<int>(box.buttons.size() - 1);
  Layout l;
  const int text_w = static_cast<int>(text_size.Width) + 2;
  l.text_height = std::max(static_cast<int>(text_size.Height) + 2, 24);
  l.width = std::max({kMinWidth, text_w + 2 * kMargin, buttons_width + 2 * kMargin});
  l.text_top = kCaptionHeight + 16;
  const int buttons_top = l.text_top + l.text_height + 16;
  l.height = buttons_top + kButtonHeight + 16;
  int x = (l.width - buttons_width) / 2;
  for (auto& b : box.buttons) {
    const int w = b.rect.right;
    b.rect = RECT{x, buttons_top, x + w, buttons_top + kButtonHeight};
    x += w + kButtonGap;
  }
  return l;
}

// The box's window, centred on the screen, with its frame and its text;
// null when the system refuses the window.
HWND create_box_window(Box& box, const std::wstring& title, const std::wstring& text,
                       const Layout& l) {
  const int left = (GetSystemMetrics(SM_CXSCREEN) - l.width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - l.height) / 2;
  HWND hwnd =
      CreateWindowExW(WS_EX_TOPMOST, kClassName, title.c_str(), WS_POPUP | WS_SYSMENU, left, top,
                      l.width, l.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return nullptr;
  box.host.window = hwnd;
  box.frame = create_window_ex(box.host, frame_def(title));
  rt::ControlDef label;
  label.type = "LabelEx";
  label.left = kMargin;
  label.top = l.text_top;
  label.width = l.width - 2 * kMargin;
  label.height = l.text_height;
  label.props = {{"8", platform::from_wide(text, CP_UTF8)}, {"9", 4}, {"10", true}, {"13", 0}};
  box.label = create_label_ex(box.host, label);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
  return hwnd;
}

void show(HWND hwnd) {
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  UpdateWindow(hwnd);
}

// The box's own message loop, until a button, a key or a close ends it. A
// request to quit the thread ends the box too; it is given back for the
// caller's loop to take.
std::optional<WPARAM> run_box(Box& box) {
  while (!box.done) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      box.close_without_button();
      return msg.wParam;
    }
    if (got < 0) {
      box.close_without_button();
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return std::nullopt;
}

}  // namespace

int32_t skin_message_box(const MessageBoxArgs& args) {
  // Before the box, so that it goes after the box's drawing objects.
  const DrawingEngineUse engine_use;
  register_class();
  Box box;
  const std::wstring title = platform::to_wide(args.title ? args.title : "");
  const std::wstring text = platform::to_wide(args.text ? args.text : "");
  add_buttons(box, args);
  box.font = make_font(box.font_value);

  const HWND hwnd = create_box_window(box, title, text, lay_out(box, text));
  if (!hwnd) return 0;
  DisabledWindows disabled{hwnd, {}};
  EnumWindows(disable_one, reinterpret_cast<LPARAM>(&disabled));
  show(hwnd);

  const std::optional<WPARAM> quit_code = run_box(box);

  // The others come back before the box goes, so activation can return to them.
  for (HWND w : disabled.windows)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  if (quit_code) PostQuitMessage(static_cast<int>(*quit_code));
  return box.result;
}

}  // namespace skin

// The program's windows: the run time's default window class, the loader that
// builds a window and its windowless controls from its definition, painting
// through one back buffer, property writes and event dispatch.
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/back_buffer.h"
#include "platform/text.h"
#include "platform/runtime/definitions.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/owner_window.h"
#include "platform/runtime/program_windows.h"

namespace rt {
namespace core {
namespace {

constexpr wchar_t kWindowClass[] = L"VrntWindow";

// A control of a type that no library registered: it keeps its place in the
// window and takes its property writes without doing anything, so a window
// still opens while a library that draws it is missing.
class InertControl final : public Control {};

class Window;

std::mutex registry_mutex;  // guards the maps below (any thread may look)
std::map<std::string, ControlType>& control_types() {
  static auto* types = new std::map<std::string, ControlType>;
  return *types;
}
std::map<uint32_t, Window*>& live_windows() {
  static auto* windows = new std::map<uint32_t, Window*>;
  return *windows;
}

int held_events = 0;  // GUI thread only

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Counts itself in `count` while its scope runs (also when the scope ends by
// an exception).
class CountedScope {
 public:
  explicit CountedScope(int& count) : count_(count) { ++count_; }
  ~CountedScope() { --count_; }
  CountedScope(const CountedScope&) = delete;
  CountedScope& operator=(const CountedScope&) = delete;

 private:
  int& count_;
};

class Window final : public ControlHost {
 public:
  explicit Window(std::shared_ptr<const WindowDefinition> def) : def_(std::move(def)) {}

  HWND hwnd() const override { return hwnd_; }
  void raise_event(uint32_t control, int32_t event) override {
    if (dead_) return;
    if (is_gui_thread())
      dispatch_event(def_->id, control, event);
    else
      raise_control_event(def_->id, control, event);
  }
  void invalidate(const RECT* rect) override {
    if (!dead_ && hwnd_) InvalidateRect(hwnd_, rect, FALSE);
  }
  void update_now() override {
    if (!dead_ && hwnd_) UpdateWindow(hwnd_);
  }

  const WindowDefinition& def() const { return *def_; }
  bool dead() const { return dead_; }

  // Creates the next control of the definition; false when its type fails.
  bool add_control(const ControlDefinition& cdef) {
    Slot slot{&cdef, 1, nullptr};
    std::optional<ControlType> type;
    {
      std::lock_guard lock(registry_mutex);
      auto it = control_types().find(cdef.def.type);
      if (it != control_types().end()) type = it->second;
    }
    try {
      if (type) {
        slot.layer = type->paint_layer;
        const CountedScope call(control_calls_);
        slot.control = type->create(*this, cdef.def);
      } else {
        slot.control = std::make_unique<InertControl>();
      }
    } catch (const std::exception&) {
      return false;
    }
    if (!slot.control) return false;
    slots_.push_back(std::move(slot));
    order_.push_back(slots_.size() - 1);
    std::stable_sort(order_.begin(), order_.end(),
                     [this](size_t a, size_t b) { return slots_[a].layer < slots_[b].layer; });
    return true;
  }

  void all_built() {
    for (size_t i = 0; i < slots_.size() && !dead_; ++i) {
      const CountedScope call(control_calls_);
      slots_[i].control->window_built();
    }
  }

  Control* control(uint32_t id) {
    for (Slot& s : slots_)
      if (s.def->def.id == id) return s.control.get();
    return nullptr;
  }

  void write(Control& control, int32_t property, int32_t element, ValueCell value) {
    const CountedScope call(control_calls_);
    control.set_property(property, element, value);
  }

  Handler handler(uint32_t control, int32_t event) const {
    const std::map<int32_t, Handler>* events = nullptr;
    if (control == def_->unit_id) {
      events = &def_->events;
    } else {
      for (const ControlDefinition& c : def_->controls)
        if (c.def.id == control) events = &c.events;
    }
    if (!events) return nullptr;
    auto it = events->find(event);
    return it == events->end() ? nullptr : it->second;
  }

  LRESULT proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  bool registered_ = false;
  int depth_ = 0;  // window procedure calls and loader steps on the stack

 private:
  struct Slot {
    const ControlDefinition* def;
    int layer;
    std::unique_ptr<Control> control;
  };

  void paint() {
    const platform::BackBuffer buffer(hwnd_);
    if (!buffer.dc()) return;
    for (size_t index : order_) {
      Slot& s = slots_[index];
      if (!s.def->def.visible) continue;
      const CountedScope call(control_calls_);
      s.control->paint(buffer.dc());
    }
  }

  bool offer(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // Topmost first: the reverse of the painting order.
    for (size_t i = order_.size(); i-- > 0;) {
      if (dead_ && msg != WM_NCDESTROY) return false;
      Slot& s = slots_[order_[i]];
      const CountedScope call(control_calls_);
      if (s.control->on_message(msg, wp, lp, result)) return true;
    }
    return false;
  }

  void destroyed() {
    dead_ = true;
    if (registered_) {
      std::lock_guard lock(registry_mutex);
      live_windows().erase(def_->id);
    }
    // The controls go while the window handle is still valid, unless one of
    // them is on the stack right now (a handler closed its own window); then
    // they go with the Window object once the stack has unwound.
    if (control_calls_ == 0) {
      slots_.clear();
      order_.clear();
    }
  }

  std::shared_ptr<const WindowDefinition> def_;
  std::vector<Slot> slots_;    // definition order
  std::vector<size_t> order_;  // painting order: layer, then definition order
  int control_calls_ = 0;
  bool dead_ = false;
};

LRESULT Window::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the back buffer paints everything: nothing to erase
    case WM_CLOSE:
      // Every way of closing a window ends here (Esc, the frame's close
      // button, the system's close command, Alt+F4). Once the final sequence
      // has begun, the program's end waits for it: a close is not acted on.
      if (final_sequence_begun()) return 0;
      break;
    default:
      break;
  }
  LRESULT result = 0;
  const bool handled = !slots_.empty() && offer(msg, wp, lp, result);
  if (msg == WM_NCDESTROY) {
    const bool was_registered = registered_;
    destroyed();
    LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
    if (was_registered) window_destroyed();
    return r;
  }
  if (handled) return result;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Keeps a registered window's object alive while the window procedure, the
// loader or a property write works on it, even if a control closes the window
// meanwhile. The object goes once nothing of it is on the stack; an
// unregistered one (its creation failed) belongs to the loader.
class Pin {
 public:
  explicit Pin(Window* w) : w_(w) { ++w_->depth_; }
  ~Pin() {
    if (--w_->depth_ == 0 && w_->dead() && w_->registered_) delete w_;
  }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

 private:
  Window* w_;
};

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w && msg == WM_NCCREATE) {
    w = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    w->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  }
  if (!w) return DefWindowProcW(hwnd, msg, wp, lp);
  const Pin pin(w);
  const LRESULT r = w->proc(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return r;
}

void register_window_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{sizeof wc};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // The program's first icon when it has one, else the system's.
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

Window* live(uint32_t window) {
  std::lock_guard lock(registry_mutex);
  auto it = live_windows().find(window);
  return it == live_windows().end() ? nullptr : it->second;
}

void bring_forward(Window& w) {
  if (IsIconic(w.hwnd_)) {
    ShowWindow(w.hwnd_, SW_RESTORE);
  } else {
    SetActiveWindow(w.hwnd_);
    SetForegroundWindow(w.hwnd_);
  }
}

// A nested loop until the window is gone, every other window of the program
// disabled meanwhile.
void run_modal(uint32_t window, HWND owner) {
  std::vector<HWND> disabled;
  {
    std::lock_guard lock(registry_mutex);
    for (auto& [id, other] : live_windows())
      if (id != window && IsWindowEnabled(other->hwnd_)) disabled.push_back(other->hwnd_);
  }
  for (HWND h : disabled) EnableWindow(h, FALSE);
  MSG msg;
  while (window_loaded(window)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop's to take
      break;
    }
    if (got < 0) break;
    dispatch_message(msg);
  }
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
}

}  // namespace

POINT centred_position(int width, int height) {
  const int screen_w = GetSystemMetrics(SM_CXSCREEN);
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  return POINT{(screen_w - width) / 2, (screen_h - height) / 2};
}

bool window_loaded(uint32_t window) { return live(window) != nullptr; }

size_t open_window_count() {
  std::lock_guard lock(registry_mutex);
  return live_windows().size();
}

uint32_t window_of(HWND hwnd) {
  std::lock_guard lock(registry_mutex);
  for (auto& [id, w] : live_windows())
    if (w->hwnd_ == hwnd) return id;
  return 0;
}

HWND window_handle(uint32_t window) {
  Window* w = live(window);
  return w ? w->hwnd_ : nullptr;
}

void hold_events() { ++held_events; }
void release_events() { --held_events; }
bool events_held() { return held_events > 0; }

namespace {

// Window events are dropped while the loader builds a window.
class EventsHeld {
 public:
  EventsHeld() { hold_events(); }
  ~EventsHeld() { release_events(); }
  EventsHeld(const EventsHeld&) = delete;
  EventsHeld& operator=(const EventsHeld&) = delete;
};

// The outer rectangle's place and the styles that a definition asks for.
struct Frame {
  POINT at;
  DWORD style, ex_style;
};

Frame frame_of(const WindowDefinition& def) {
  Frame f;
  f.at = def.centred ? centred_position(def.width, def.height)
                     : POINT{def.stored_left, def.stored_top};
  f.style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  if (def.control_box) f.style |= WS_SYSMENU;
  if (def.min_box) f.style |= WS_MINIMIZEBOX;
  if (def.max_box) f.style |= WS_MAXIMIZEBOX;
  f.ex_style = 0;
  if (def.show_in_taskbar) f.ex_style |= WS_EX_APPWINDOW;
  if (def.topmost) f.ex_style |= WS_EX_TOPMOST;
  return f;
}

// True when the window is open already; it is brought forward then.
bool brought_forward(uint32_t window) {
  Window* w = live(window);
  if (w) bring_forward(*w);
  return w != nullptr;
}

// The system window over a new Window object, registered as open; null when
// the system refuses it.
Window* create_registered(uint32_t window, const std::shared_ptr<const WindowDefinition>& def,
                          const Frame& frame, HWND owner) {
  auto* w = new Window(def);
  HWND hwnd =
      CreateWindowExW(frame.ex_style, kWindowClass, platform::to_wide(def->title, CP_UTF8).c_str(),
                      frame.style, frame.at.x, frame.at.y, def->width, def->height, owner, nullptr,
                      GetModuleHandleW(nullptr), w);
  if (!hwnd) {
    delete w;
    return nullptr;
  }
  std::lock_guard lock(registry_mutex);
  live_windows()[window] = w;
  w->registered_ = true;
  return w;
}

// The controls in definition order, then what is waiting and the controls'
// last step; false when a control fails (the window is destroyed then). `w`
// may be gone when this returns.
bool build_controls(Window* w, const Frame& frame) {
  const Pin pin(w);
  const HWND hwnd = w->hwnd_;
  for (const ControlDefinition& c : w->def().controls) {
    if (!w->add_control(c)) {
      DestroyWindow(hwnd);
      return false;
    }
  }
  // Waiting messages once more; events raised now are dropped.
  pump_waiting_messages();
  if (!w->dead()) w->all_built();
  // The frame has made the whole window its client area: the outer
  // rectangle stays the defined size at the place computed above.
  if (!w->dead())
    SetWindowPos(hwnd, nullptr, frame.at.x, frame.at.y, w->def().width, w->def().height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return true;
}

// The window with its controls, built while events are held; null when any
// part fails.
HWND build_window(uint32_t window, const std::shared_ptr<const WindowDefinition>& def, HWND owner) {
  const EventsHeld held;
  register_window_class();
  const Frame frame = frame_of(*def);
  Window* w = create_registered(window, def, frame, owner);
  if (!w) return nullptr;
  const HWND hwnd = w->hwnd_;
  return build_controls(w, frame) ? hwnd : nullptr;
}

// The window's first events, then, unless a handler closed it, the window on
// the screen.
void announce_and_show(uint32_t window, const WindowDefinition& def, HWND hwnd) {
  dispatch_event(window, def.unit_id, kWindowCreation);
  if (window_loaded(window)) dispatch_event(window, def.unit_id, kWindowMoved);
  if (window_loaded(window)) dispatch_event(window, def.unit_id, kWindowSized);
  if (window_loaded(window) && def.visible) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
  }
}

}  // namespace

bool open_window(uint32_t window, std::optional<uint32_t> owner, bool modal) {
  if (!is_gui_thread()) return false;  // windows live on the GUI thread only
  const auto def = find_definition(window);
  if (!def) return false;
  if (brought_forward(window)) return true;
  HWND owner_hwnd = nullptr;
  if (owner) {
    Window* o = live(*owner);
    if (!o) return false;
    owner_hwnd = o->hwnd_;
  }

  // What is waiting is handled first, with events delivered.
  pump_waiting_messages();
  if (brought_forward(window)) return true;  // a handler run just now opened it
  if (owner && !window_loaded(*owner)) return false;

  const HWND hwnd = build_window(window, def, owner_hwnd);
  if (!hwnd) return false;
  announce_and_show(window, *def, hwnd);
  if (modal && window_loaded(window)) run_modal(window, owner_hwnd);
  return true;
}

void write_property(uint32_t window, uint32_t control, int32_t property, int32_t element,
                    ValueCell value) {
  Window* w = live(window);
  if (!w) report_runtime_error("窗口未载入", 0, window, control);
  if (control == w->def().unit_id) return;  // the window unit keeps its settings
  Control* c = w->control(control);
  if (!c) report_runtime_error("控件不存在", 0, window, control);
  Pin pin(w);
  w->write(*c, property, element, value);
}

void dispatch_event(uint32_t window, uint32_t control, int32_t event) {
  if (program_ending() || events_held()) return;
  Window* w = live(window);
  if (!w) return;
  if (Handler handler = w->handler(control, event)) handler();
}

void dispatch_message(MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (const uint32_t id = root ? window_of(root) : 0) {
      Window* w = live(id);
      if (w && w->def().esc_closes) {
        SendMessageW(root, WM_CLOSE, 0, 0);
        return;
      }
    }
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void pump_waiting_messages() {
  // Bounded, so that a window that keeps invalidating itself cannot hold the
  // caller here for ever.
  MSG msg;
  for (int n = 0; n < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    dispatch_message(msg);
  }
}

}  // namespace core

using namespace core;

void register_control_type(const ControlType& type) {
  if (!type.name) return;
  std::lock_guard lock(registry_mutex);
  control_types()[type.name] = type;
}

void open_startup_window(uint32_t window) {
  if (!open_window(window, std::nullopt, false))
    report_runtime_error("载入启动窗口失败", 0, window, 0);
}

bool OpenWindow(uint32_t window, std::optional<uint32_t> owner, std::optional<bool> modal) {
  return open_window(window, owner, modal.value_or(false));
}

void set_unit_property(uint32_t window, uint32_t control, int32_t property, int32_t element,
                       ValueCell value) {
  if (is_gui_thread()) {
    write_property(window, control, property, element, value);
    return;
  }
  // Controls live on the GUI thread; the write returns once it has been taken.
  if (HWND owner = owner_window()) {
    PendingWrite pending{window, control, property, element, value};
    SendMessageW(owner, kWriteProperty, 0, reinterpret_cast<LPARAM>(&pending));
  }
}

void run_message_loop() {
  begin_message_loop();
  if (open_window_count() == 0) return;
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got < 0) return;
    dispatch_message(msg);
  }
  set_quit_code(static_cast<int32_t>(msg.wParam));
}

}  // namespace rt

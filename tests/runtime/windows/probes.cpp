/*
 * Supplies the window tests with controls and event handlers that do little but write to one
 * shared log, which the tests then compare with the expected steps. The test environment starts
 * the run time once and registers the control types and handlers, so windows opened later are
 * built from them. A handler first notes its name and then, where it has one, runs the hook a test
 * has set, which lets a test act in the middle of an event. Messages are handled only while a test
 * pumps them or the run time does so itself, and reset() returns the shared state to empty between
 * tests.
 */
#include "probes.h"

#include <gtest/gtest.h>

#include "platform/runtime/control.h"
#include "platform/runtime/program_windows.h"

namespace probe {

std::vector<Entry>& log() {
  static std::vector<Entry> entries;
  return entries;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const Entry& e : log()) out.push_back(e.what);
  return out;
}

// Counts exact matches only: "set 18 8 -1 57" does not count for "set 18 8 -1 5".
int count(const std::string& what) {
  int n = 0;
  for (const Entry& e : log()) n += e.what == what;
  return n;
}

void clear() { log().clear(); }

Hooks& hooks() {
  static Hooks h;
  return h;
}

PaintSeen& paint_seen() {
  static PaintSeen seen;
  return seen;
}

namespace {

void note(std::string what) {
  log().push_back({std::move(what), GetCurrentThreadId(), GetTickCount()});
}

void call(const std::function<void()>& f) {
  // Calling an empty std::function throws, and hooks are empty unless a test sets them.
  if (f) f();
}

class Probe : public rt::Control {
 public:
  Probe(rt::ControlHost& host, const rt::ControlDef& def) : host_(host), id_(def.id) {
    note("create " + std::to_string(id_));
  }
  ~Probe() override { note("destroy " + std::to_string(id_)); }
  void set_property(int32_t index, int32_t element, rt::ValueCell value) override {
    note("set " + std::to_string(id_) + " " + std::to_string(index) + " " +
         std::to_string(element) + " " + std::to_string(value.as_int()));
  }
  void paint(HDC dc) override {
    // Only the first paint after clear() looks at the device context. The log entry itself is the
    // marker, so clearing the log arms this again.
    if (count("paint-seen") == 0) {
      note("paint-seen");
      PaintSeen& seen = paint_seen();
      seen.memory_dc = GetObjectType(dc) == OBJ_MEMDC;
      BITMAP bm{};
      // If the bitmap cannot be read, the size keeps the value it had, which is zero after a
      // reset.
      if (GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm))
        seen.bitmap = SIZE{bm.bmWidth, bm.bmHeight};
      seen.first_pixel = GetPixel(dc, 1, 1);
    }
    note("paint " + std::to_string(id_));
  }
  bool on_message(UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    if (msg == kOffered || msg == kHandledByLow) note("offer " + std::to_string(id_));
    if (msg == WM_ERASEBKGND) note("erase offered");
    if (msg == kHandledByLow && id_ == low) {
      result = 77;
      return true;
    }
    // False passes the message on to the next control, even after it has been noted.
    return false;
  }
  void window_built() override {
    note("built " + std::to_string(id_));
    // Raised while the window is still being built: it must not arrive.
    host_.raise_event(id_, 1);
  }

 protected:
  rt::ControlHost& host_;
  uint32_t id_;
};

// Takes the window over as a skinned frame does: no system caption or
// border, the whole window its client area.
class Frame final : public Probe {
 public:
  Frame(rt::ControlHost& host, const rt::ControlDef& def) : Probe(host, def) {
    HWND hwnd = host.hwnd();
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    SetWindowLongW(hwnd, GWL_STYLE, style & ~(WS_CAPTION | WS_THICKFRAME | WS_BORDER));
    // Windows keeps using the old frame after a style change until SWP_FRAMECHANGED makes it work
    // the frame out again; the other flags leave size, position and order alone.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool on_message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (msg == WM_NCCALCSIZE) {
      // Answering zero with the proposed rectangle untouched makes the whole window client area.
      result = 0;
      return true;
    }
    return Probe::on_message(msg, wp, lp, result);
  }
};

template <class T>
std::unique_ptr<rt::Control> make(rt::ControlHost& host, const rt::ControlDef& def) {
  return std::make_unique<T>(host, def);
}

void on_created() {
  note("on_created");
  call(hooks().created);
}
void on_moved() { note("on_moved"); }
void on_sized() { note("on_sized"); }
void on_probe_event() { note("on_probe_event"); }
void on_tick_1() {
  note("on_tick_1");
  call(hooks().tick1);
}
void on_tick_2() {
  note("on_tick_2");
  call(hooks().tick2);
}
void on_second_created() {
  note("on_second_created");
  call(hooks().second_created);
}
void on_second_tick() {
  note("on_second_tick");
  call(hooks().second_tick);
}
void on_close_self() {
  note("on_close_self");
  DestroyWindow(rt::core::window_handle(closing_window));
}

const rt::HandlerBinding bindings[] = {
    {"on_created", &on_created},
    {"on_moved", &on_moved},
    {"on_sized", &on_sized},
    {"on_probe_event", &on_probe_event},
    {"on_tick_1", &on_tick_1},
    {"on_tick_2", &on_tick_2},
    {"on_second_created", &on_second_created},
    {"on_second_tick", &on_second_tick},
    {"on_close_self", &on_close_self},
};

// The run time starts once per test process, as a program's would.
class RuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static const rt::SupportLibrary* const libraries[] = {&rt::core_library()};
    rt::runtime_init(libraries, bindings);
    rt::register_control_type({"ProbeHigh", 2, &make<Probe>});
    rt::register_control_type({"ProbeLow", 1, &make<Probe>});
    rt::register_control_type({"ProbeFrame", 0, &make<Frame>});
    rt::register_control_type(
        {"ProbeFailing", 1,
         [](rt::ControlHost&, const rt::ControlDef&) -> std::unique_ptr<rt::Control> {
           // A null control is how a factory reports failure; it makes OpenWindow fail for the
           // window that uses this type.
           return nullptr;
         }});
  }
};
// Runs during static initialization, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

}  // namespace

void pump_for(DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const DWORD spent = GetTickCount() - start;
    if (spent >= ms) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
    rt::core::pump_waiting_messages();
  }
}

bool pump_until(const std::function<bool()>& done, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    const DWORD spent = GetTickCount() - start;
    // One last look, since the condition may have come true after the loop tested it.
    if (spent >= timeout_ms) return done();
    // Waits at most 20 ms at a time, so that a condition met without any message reaching this
    // thread is still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(timeout_ms - spent, 20),
                              QS_ALLINPUT);
    rt::core::pump_waiting_messages();
  }
  return true;
}

void reset() {
  // Windows go first, because destroying them writes "destroy" entries; the log is cleared last so
  // that none of these reach the next test.
  for (uint32_t w :
       {main_window, second_window, failing_window, unknown_window, closing_window, stored_window})
    if (HWND h = rt::core::window_handle(w)) DestroyWindow(h);
  hooks() = Hooks{};
  paint_seen() = PaintSeen{};
  clear();
}

}  // namespace probe

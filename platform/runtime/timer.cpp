// The Timer control: a windowless control whose property 8 is its period in
// milliseconds. Its ticks are WM_TIMER messages of its window, so they come
// through the GUI thread's message loop and never pile up.
#include <windows.h>

#include <atomic>

#include "platform/parse_integer.h"
#include "platform/runtime/libraries.h"

namespace rt {
namespace core {
namespace {

constexpr int32_t kPeriodProperty = 8;
constexpr int32_t kTickEvent = 0;

// Each start takes a fresh timer identifier: a WM_TIMER of an earlier run
// that is still on its way can never pass for a tick of the current one.
UINT_PTR next_timer_id() {
  static std::atomic<UINT_PTR> next{0x56520000};
  return next.fetch_add(1);
}

int32_t stored_period(const ControlDef& def) {
  auto it = def.props.find("8");
  if (it == def.props.end()) return 0;
  if (it->is_number_integer()) return it->get<int32_t>();
  if (it->is_string())
    return static_cast<int32_t>(
        platform::parse_integer(it->get_ref<const std::string&>()).value_or(0));
  return 0;
}

class Timer final : public Control {
 public:
  Timer(ControlHost& host, const ControlDef& def) : host_(host), id_(def.id) {
    set_period(stored_period(def));
  }
  ~Timer() override { stop(); }

  void set_property(int32_t index, int32_t element, ValueCell value) override {
    if (index == kPeriodProperty) set_period(value.as_int());
  }

  bool on_message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (msg != WM_TIMER || running_id_ == 0 || wp != running_id_) return false;
    host_.raise_event(id_, kTickEvent);
    result = 0;
    return true;
  }

 private:
  void set_period(int32_t period) {
    if (period < 0) period = 0;
    // The same period keeps the rhythm: the next tick stays due when it was.
    if (period == period_) return;
    period_ = period;
    stop();
    if (period_ > 0) {
      const UINT_PTR id = next_timer_id();
      if (SetTimer(host_.hwnd(), id, static_cast<UINT>(period_), nullptr)) running_id_ = id;
    }
  }

  void stop() {
    if (running_id_ == 0) return;
    KillTimer(host_.hwnd(), running_id_);
    running_id_ = 0;
  }

  ControlHost& host_;
  uint32_t id_;
  int32_t period_ = 0;
  UINT_PTR running_id_ = 0;  // 0 while stopped
};

}  // namespace

void register_core_types() {
  register_control_type(ControlType{
      "Timer", 1, [](ControlHost& host, const ControlDef& def) -> std::unique_ptr<Control> {
        return std::make_unique<Timer>(host, def);
      }});
}

}  // namespace core
}  // namespace rt

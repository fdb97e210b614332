// The notice window and its start-up timer.
#include "platform/runtime/runtime.h"
#include "updater/handlers.h"
#include "updater/ids.h"

namespace updater {

void on_notice_window_created() {
  rt::set_unit_property(notice_window, startup_timer, period_ms, -1, rt::ValueCell::of_int(100));
}

void on_startup_timer() {
  // Stopped before the progress window opens, so no second tick comes while
  // opening it dispatches messages.
  rt::set_unit_property(notice_window, startup_timer, period_ms, -1, rt::ValueCell::of_int(0));
  load_progress_window();
}

void load_progress_window() { rt::OpenWindow(progress_window, std::nullopt, false); }

}  // namespace updater

// The program's entry, with the handlers that the window definitions bind, by
// name.
#include "platform/runtime/runtime.h"
#include "updater/handlers.h"

int32_t program_entry() {
  static const rt::HandlerBinding bindings[] = {
      {"on_notice_window_created", &updater::on_notice_window_created},
      {"on_startup_timer", &updater::on_startup_timer},
      {"on_progress_window_created", &updater::on_progress_window_created},
      {"on_progress_timer", &updater::on_progress_timer},
  };
  return updater::run_program(bindings);
}

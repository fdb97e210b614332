// The handlers that the window definitions bind, by name.
#include "platform/runtime/runtime.h"
#include "updater/handlers.h"

namespace rt {

std::span<const HandlerBinding> program_handlers() {
  static const HandlerBinding bindings[] = {
      {"on_notice_window_created", &updater::on_notice_window_created},
      {"on_startup_timer", &updater::on_startup_timer},
      {"on_progress_window_created", &updater::on_progress_window_created},
      {"on_progress_timer", &updater::on_progress_timer},
  };
  return bindings;
}

}  // namespace rt

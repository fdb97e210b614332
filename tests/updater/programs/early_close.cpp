// The updater's own routines, with the notice window closed as soon as it has
// been built: before the start-up timer's first tick. At the ordinary exit it
// writes what happened to early_close.txt beside itself.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/runtime/runtime.h"
#include "updater/globals.h"
#include "updater/handlers.h"

namespace {

int startup_ticks = 0;
int progress_windows = 0;

void notice_created_then_closed() {
  updater::on_notice_window_created();
  // The window exists but is not shown yet. The close request waits in the
  // queue and is handled long before the tick due in 100 ms.
  PostMessageW(FindWindowW(nullptr, L"《Voranto》升级程序"), WM_CLOSE, 0, 0);
}

void startup_tick() {
  ++startup_ticks;
  updater::on_startup_timer();
}

void progress_created() {
  ++progress_windows;
  updater::on_progress_window_created();
}

// Static destructors run at the ordinary exit, after the run time's exit step
// has run the exit routine.
struct Report {
  ~Report() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string file(path);
    file = file.substr(0, file.rfind('\\') + 1) + "early_close.txt";
    if (FILE* f = std::fopen(file.c_str(), "w")) {
      std::fprintf(f, "startup_ticks=%d\nprogress_windows=%d\narchive_name=%s\n", startup_ticks,
                   progress_windows, updater::archive_name ? "set" : "null");
      std::fprintf(
          f, "record_released=%d\nobject_released=%d\n",
          updater::task_record && !HeapValidate(GetProcessHeap(), 0, updater::task_record),
          updater::download_object && !HeapValidate(GetProcessHeap(), 0, updater::download_object));
      std::fclose(f);
    }
  }
} report;

}  // namespace

int32_t program_entry() {
  static const rt::HandlerBinding bindings[] = {
      {"on_notice_window_created", &notice_created_then_closed},
      {"on_startup_timer", &startup_tick},
      {"on_progress_window_created", &progress_created},
      {"on_progress_timer", &updater::on_progress_timer},
  };
  return updater::run_program(bindings);
}

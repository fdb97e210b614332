// A program for the tests of the ways a program ends. The first argument
// names the way; every step that matters is appended to ends.log in the run
// directory, one line at a time, so that the log survives an immediate end.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/runtime/control.h"
#include "platform/runtime/libraries.h"
#include "platform/runtime/program_windows.h"
#include "tests/runtime/programs/probe_log.h"

namespace {

std::string scenario;

using probe::kMain, probe::kMainTimer, probe::kSecond, probe::log, probe::main_thread,
    probe::on_gui;

void exit_a() {
  HWND main = rt::core::window_handle(kMain);
  log("exit A " + on_gui() + (rt::program_ending() ? " ending" : " running") +
      (main && !IsWindowEnabled(main) ? " main-disabled" : ""));
}
void exit_b() { log("exit B"); }

const rt::SupportLibrary probe_library{"probe", [] { log("library started"); },
                                       [] { log("library ending " + on_gui()); }};

struct LogsWhenDestroyed {
  ~LogsWhenDestroyed() { log("static destructor"); }
} logs_when_destroyed;

void period(int32_t ms) {
  rt::set_unit_property(kMain, kMainTimer, 8, -1, rt::ValueCell::of_int(ms));
}

// Asks for the end from a thread of its own, as the download's control
// thread does.
void end_from_thread(int32_t code) {
  std::thread([code] {
    log("thread asks");
    rt::end_program(code);
    log("thread resumed");
  }).detach();
}

void on_main_created() {
  log("main created");
  if (scenario == "last_window")
    period(60000);  // the user closes the window long before this
  else if (scenario == "write_unloaded")
    rt::set_unit_property(kSecond, 1, 8, -1, rt::ValueCell::of_int(0));
  else
    period(50);
}

void on_main_tick() {
  log("tick");
  period(0);
  if (scenario == "last_window") {
    rt::OpenWindow(kSecond, std::nullopt, false);
  } else if (scenario == "gui_end") {
    rt::end_program(3);
    log("after end");
  } else if (scenario == "thread_end") {
    end_from_thread(0);
  } else if (scenario == "thread_end_modal") {
    rt::OpenWindow(kSecond, kMain, true);
    log("modal returned");
  } else if (scenario == "error_while_thread_ends") {
    // Another thread asks for the end while the error box is open here; the
    // request is taken inside the box's loop.
    std::thread([] {
      for (int i = 0; i < 6000 && !FindWindowA(nullptr, "错误"); ++i) Sleep(10);
      log("thread asks");
      rt::end_program(0);
    }).detach();
    rt::report_runtime_error("界面出错", 0, kMain, kMainTimer);
    log("after error");
  } else if (scenario == "thread_error") {
    // Out of the way of the centred error box, so that it can still be
    // reached while the box is open.
    SetWindowPos(rt::core::window_handle(kMain), nullptr, 40, 40, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::thread([] {
      rt::report_runtime_error("线程出错", 9, kMain, kMainTimer);
      log("thread resumed");
    }).detach();
  }
}

void on_second_created() {
  log("second created");
  if (scenario == "thread_end_modal") end_from_thread(6);
}

}  // namespace

const rt::HandlerBinding bindings[] = {
    {"on_main_created", &on_main_created},
    {"on_main_tick", &on_main_tick},
    {"on_second_created", &on_second_created},
};

int32_t program_entry() {
  scenario = __argc > 1 ? __argv[1] : "";
  main_thread = GetCurrentThreadId();
  static const rt::SupportLibrary* const libraries[] = {&rt::core_library()};
  rt::runtime_init(libraries, bindings);
  rt::core::start_library(probe_library);
  // Registered twice: it stands in the list once.
  rt::register_exit_routine(&exit_a);
  rt::register_exit_routine(&exit_b);
  rt::register_exit_routine(&exit_a);
  log("started");
  rt::open_startup_window(scenario == "startup_fail" ? 0xDEAD : kMain);
  rt::run_message_loop();
  log("loop returned");
  return 0;
}

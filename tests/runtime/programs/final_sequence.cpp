// A program for the tests of the final sequence: once it has begun, the
// program's end waits for it. The first argument names the scenario; every
// step that matters is appended to ends.log in the run directory, one line at a
// time, so that the log survives an immediate end.
//   held          the sequence begins on a thread of its own, sends and posts
//                 WM_CLOSE and the system's close command to both windows and
//                 waits for the file
//                 "finish" (the test meanwhile presses Esc and Alt+F4 and
//                 clicks the close buttons), then ends with 0; a stranger
//                 thread asks for the end with 5 on the way
//   last_closed   the sequence begins, then the GUI thread destroys both
//                 windows; the sequence ends with 7 once they are gone
//   refused       the user closes the window; the exit routine then tries to
//                 begin a sequence, on the GUI thread and on another one
//   error         a run-time error on another thread; while its box is open,
//                 another thread tries to begin a sequence
//   race K J      the GUI thread destroys the only window after K microseconds,
//                 while another thread begins the sequence after J; the
//                 sequence, when it wins, ends with 9
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/runtime/control.h"
#include "platform/runtime/program_windows.h"
#include "platform/skin/skin.h"
#include "tests/runtime/programs/probe_log.h"

namespace {

constexpr WPARAM kDoneMarker = 0x5E0;

std::string scenario;
std::atomic<bool> released{false};

using probe::kMain, probe::kMainTimer, probe::kSecond, probe::log, probe::main_thread,
    probe::on_gui;
std::string flag(bool b) { return b ? "1" : "0"; }

bool begin_on_another_thread() {
  bool begun = false;
  std::thread([&] { begun = rt::begin_final_sequence(); }).join();
  return begun;
}

void exit_a() {
  released = true;
  log("exit A " + on_gui() + (rt::program_ending() ? " ending" : " running"));
  if (scenario == "refused") {
    const bool gui = rt::begin_final_sequence();
    log("sequence in clean-up gui=" + flag(gui) + " other=" + flag(begin_on_another_thread()));
  }
}

struct LogsWhenDestroyed {
  ~LogsWhenDestroyed() { log("static destructor"); }
} logs_when_destroyed;

// Every close request that reaches one of the program's windows, sent or
// posted, so that the test knows when its key or click has arrived.
std::string name_of(HWND hwnd) {
  if (hwnd == rt::core::window_handle(kMain)) return "main";
  if (hwnd == rt::core::window_handle(kSecond)) return "second";
  return "";
}
LRESULT CALLBACK sent_hook(int code, WPARAM wp, LPARAM lp) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
  if (code == HC_ACTION && m->message == WM_CLOSE && !name_of(m->hwnd).empty())
    log("close " + name_of(m->hwnd));
  return CallNextHookEx(nullptr, code, wp, lp);
}
LRESULT CALLBACK posted_hook(int code, WPARAM wp, LPARAM lp) {
  const auto* m = reinterpret_cast<const MSG*>(lp);
  if (code == HC_ACTION && wp == PM_REMOVE && !name_of(m->hwnd).empty()) {
    if (m->message == WM_CLOSE) log("close " + name_of(m->hwnd));
    if (m->message == WM_NULL && m->wParam == kDoneMarker) log("closes done " + name_of(m->hwnd));
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

bool file_exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

template <class Predicate>
bool poll(Predicate done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(10);
  }
  return true;
}

void held_sequence() {
  const bool first = rt::begin_final_sequence();
  const bool again = rt::begin_final_sequence();
  log("sequence begun first=" + flag(first) + " again=" + flag(again) +
      " gui-again=" + flag(begin_on_another_thread()));
  // A stranger asks for the end: it must wait for the sequence.
  std::thread([] {
    log("stranger asks");
    rt::end_program(5);
  }).detach();
  for (uint32_t window : {kMain, kSecond}) {
    HWND hwnd = rt::core::window_handle(window);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Posted last: once it is taken, so has everything posted before it.
    PostMessageW(hwnd, WM_NULL, kDoneMarker, 0);
  }
  if (!poll([] { return file_exists("finish"); }, 240)) log("no finish");
  // A message to each window comes back only once the GUI thread has dealt
  // with everything that reached it before.
  for (uint32_t window : {kMain, kSecond})
    if (HWND hwnd = rt::core::window_handle(window)) SendMessageW(hwnd, WM_NULL, 0, 0);
  log("windows main=" + flag(rt::core::window_loaded(kMain)) +
      " second=" + flag(rt::core::window_loaded(kSecond)) + " released=" + flag(released));
  rt::end_program(0);
}

std::atomic<bool> sequence_begun{false};

void last_closed_sequence() {
  sequence_begun = rt::begin_final_sequence();
  log("sequence begun " + flag(sequence_begun));
  poll(
      [] {
        return file_exists("ends.log") && !rt::core::window_loaded(kMain) &&
               !rt::core::window_loaded(kSecond);
      },
      60);
  log("windows gone released=" + flag(released));
  rt::end_program(7);
}

// Busy-waits `us` microseconds: a sleep would be far too coarse here.
void spin_for(long us) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  do {
    QueryPerformanceCounter(&now);
  } while ((now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart < us);
}

void race(long gui_us, long thread_us) {
  static std::atomic<bool> ready{false}, go{false};
  // Under Wine, taking the active window away does not return while another
  // thread of the process is running until that thread next calls into the
  // system, which would decide the race before it starts: so the window goes
  // out of sight first, and the race is its destruction alone.
  ShowWindow(rt::core::window_handle(kMain), SW_HIDE);
  std::thread([thread_us] {
    ready = true;
    while (!go) {
    }
    spin_for(thread_us);
    if (!rt::begin_final_sequence()) {
      log("sequence refused");
      return;
    }
    log("sequence ran");
    // What the exit routine releases must still be there while it runs.
    Sleep(30);
    log(released ? "sequence saw the release" : "sequence intact");
    rt::end_program(9);
  }).detach();
  while (!ready) {
  }
  go = true;
  spin_for(gui_us);
  DestroyWindow(rt::core::window_handle(kMain));
}

void period(int32_t ms) {
  rt::set_unit_property(kMain, kMainTimer, 8, -1, rt::ValueCell::of_int(ms));
}

void on_main_created() {
  log("main created");
  if (scenario != "refused") period(50);
}

void on_main_tick() {
  period(0);
  if (scenario == "held") {
    rt::OpenWindow(kSecond, std::nullopt, false);
    std::thread(held_sequence).detach();
  } else if (scenario == "last_closed") {
    rt::OpenWindow(kSecond, std::nullopt, false);
    std::thread(last_closed_sequence).detach();
    poll([] { return sequence_begun.load(); }, 60);
    DestroyWindow(rt::core::window_handle(kSecond));
    DestroyWindow(rt::core::window_handle(kMain));
    MSG quit;
    log("windows destroyed quit=" +
        flag(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)));
  } else if (scenario == "error") {
    std::thread([] { rt::report_runtime_error("线程出错", 0, 0, 0); }).detach();
    std::thread([] {
      poll([] { return FindWindowA(nullptr, "错误") != nullptr; }, 60);
      log("sequence during the error box " + flag(rt::begin_final_sequence()));
    }).detach();
  } else if (scenario == "race") {
    race(std::atol(__argc > 2 ? __argv[2] : "0"), std::atol(__argc > 3 ? __argv[3] : "0"));
  }
}

}  // namespace

const rt::HandlerBinding bindings[] = {
    {"on_main_created", &on_main_created},
    {"on_main_tick", &on_main_tick},
};

int32_t program_entry() {
  scenario = __argc > 1 ? __argv[1] : "";
  main_thread = GetCurrentThreadId();
  static const rt::SupportLibrary* const libraries[] = {&rt::core_library(), &skin::library()};
  rt::runtime_init(libraries, bindings);
  rt::register_exit_routine(&exit_a);
  SetWindowsHookExW(WH_CALLWNDPROC, sent_hook, nullptr, main_thread);
  SetWindowsHookExW(WH_GETMESSAGE, posted_hook, nullptr, main_thread);
  log("started");
  rt::open_startup_window(kMain);
  rt::run_message_loop();
  log("loop returned");
  return 0;
}

// The end of the program: the exit-routine list, the clean-up, end_program,
// and the hidden owner window that takes requests from other threads.
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/definitions.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/libraries.h"
#include "platform/runtime/owner_window.h"
#include "platform/runtime/program_windows.h"
#include "platform/runtime/run_directory.h"

namespace rt {
namespace core {
namespace {

// The phase word's bits. The program's end and the final sequence are both
// begun by one atomic change of this word, so exactly one of them can win.
constexpr uint32_t kEnding = 1;    // the end has begun: event dispatch has stopped
constexpr uint32_t kSequence = 2;  // the final sequence has begun

struct LifeState {
  std::mutex mutex;  // guards the two lists
  std::vector<void (*)()> exit_routines;
  std::vector<const SupportLibrary*> libraries;
  std::atomic<uint32_t> phase{0};
  std::atomic<DWORD> sequence_thread{0};
  // The sequence has asked for the end; from then on its code is the exit code.
  std::atomic<bool> sequence_ended{false};
  std::atomic<int32_t> sequence_code{0};
  // A run-time error has been met: the exit code is -1 whatever ends the program.
  std::atomic<bool> error_latched{false};
  std::atomic<DWORD> gui_thread{0};
  std::atomic<HWND> owner{nullptr};
  bool ole_started = false;
  bool loop_begun = false;
  int32_t quit_code = 0;
};

// Never destroyed: the second clean-up runs among the static destructors and
// must still find the state whole.
LifeState& life() {
  static LifeState* state = new LifeState;
  return *state;
}

struct PendingEvent {
  uint32_t window, control;
  int32_t event;
};

}  // namespace

LRESULT CALLBACK owner_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kEndRequest:
      // A final sequence that runs on this thread, lower on the stack, ends
      // the program itself once it is done; the request waits for that.
      if (sequence_runs_here()) return 0;
      end_program(static_cast<int32_t>(wp));
    case kRaiseEvent: {
      auto* pending = reinterpret_cast<PendingEvent*>(lp);
      dispatch_event(pending->window, pending->control, pending->event);
      delete pending;
      return 0;
    }
    case kWriteProperty: {
      auto* pending = reinterpret_cast<PendingWrite*>(lp);
      write_property(pending->window, pending->control, pending->property, pending->element,
                     pending->value);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void record_start(HWND owner, bool ole_started) {
  LifeState& s = life();
  s.ole_started = ole_started;
  s.gui_thread.store(GetCurrentThreadId());
  s.owner.store(owner);
}

bool is_gui_thread() {
  const DWORD gui = life().gui_thread.load();
  return gui == 0 || gui == GetCurrentThreadId();
}

void stop_dispatch() { life().phase.fetch_or(kEnding); }

bool begin_end() {
  LifeState& s = life();
  uint32_t phase = s.phase.load();
  for (;;) {
    if ((phase & kSequence) && !s.sequence_ended.load()) return false;
    if (s.phase.compare_exchange_weak(phase, phase | kEnding)) return true;
  }
}

bool final_sequence_begun() { return (life().phase.load() & kSequence) != 0; }

bool sequence_unfinished() { return final_sequence_begun() && !life().sequence_ended.load(); }

bool sequence_runs_here() {
  return sequence_unfinished() && life().sequence_thread.load() == GetCurrentThreadId();
}

void latch_runtime_error() {
  life().error_latched.store(true);
  empty_exit_routines();
}

int32_t final_code(int32_t code) {
  const LifeState& s = life();
  if (s.error_latched.load()) return -1;
  if (s.sequence_ended.load()) return s.sequence_code.load();
  return code;
}

HWND owner_window() { return life().owner.load(); }

void begin_message_loop() { life().loop_begun = true; }
void set_quit_code(int32_t code) { life().quit_code = code; }

void window_destroyed() {
  // While the final sequence runs, the last window's end is not the program's.
  if (life().loop_begun && open_window_count() == 0 && !final_sequence_begun()) PostQuitMessage(0);
}

void empty_exit_routines() {
  std::lock_guard lock(life().mutex);
  life().exit_routines.clear();
}

void start_library(const SupportLibrary& library) {
  {
    std::lock_guard lock(life().mutex);
    life().libraries.push_back(&library);
  }
  if (library.start) library.start();
}

std::wstring exe_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring run_directory_of(const std::wstring& exe_path) {
  const size_t slash = exe_path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return L"";
  std::wstring dir = exe_path.substr(0, slash);
  while (dir.size() > 1 && dir.back() == L'\\' && !(dir.size() == 3 && dir[1] == L':'))
    dir.pop_back();
  if (dir.size() == 3 && dir[1] == L':' && dir[2] == L'\\') dir.pop_back();
  return dir;
}

}  // namespace core

using namespace core;

void register_exit_routine(void (*routine)()) {
  if (!routine) return;
  std::lock_guard lock(life().mutex);
  auto& list = life().exit_routines;
  if (std::find(list.begin(), list.end(), routine) == list.end()) list.push_back(routine);
}

namespace {

// The end waits for a final sequence under way: the GUI thread goes on
// fetching and dispatching messages (its windows paint, its timers tick, the
// sequence's property writes and its own end request get through) until the
// sequence has asked for the end. A quit request met meanwhile is dropped:
// the end it asked for is the one that is waiting.
void wait_for_final_sequence() {
  while (!begin_end()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (!life().sequence_ended.load() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message != WM_QUIT) dispatch_message(msg);
  }
}

// Called first by end_program: the sequence's own request ends the wait for
// it, and its code becomes the program's.
void note_sequence_end(int32_t code) {
  LifeState& s = life();
  if (!final_sequence_begun() || s.sequence_thread.load() != GetCurrentThreadId()) return;
  if (s.sequence_ended.load()) return;
  s.sequence_code.store(code);
  s.sequence_ended.store(true);
}

}  // namespace

bool program_ending() { return (life().phase.load() & kEnding) != 0; }

bool begin_final_sequence() {
  LifeState& s = life();
  uint32_t expected = 0;
  if (!s.phase.compare_exchange_strong(expected, kSequence)) return false;
  s.sequence_thread.store(GetCurrentThreadId());
  return true;
}

bool claim_single_run(const char* name) {
  if (!name || !*name) return false;
  // Never closed: the claim lasts as long as the process.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (!mutex) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  return true;
}

int32_t quit_code() { return final_code(life().quit_code); }

void run_cleanup() {
  LifeState& s = life();
  // 1. No window or timer handler runs from here on, once a final sequence
  // under way has finished.
  wait_for_final_sequence();
  // 2. The stored definitions go.
  release_definitions();
  // 3. The exit routines, counted before the first runs, then the list empties.
  std::vector<void (*)()> routines;
  {
    std::lock_guard lock(s.mutex);
    routines.swap(s.exit_routines);
  }
  for (auto* routine : routines) routine();
  // 4. Each support library hears of the end once.
  std::vector<const SupportLibrary*> libraries;
  {
    std::lock_guard lock(s.mutex);
    libraries.swap(s.libraries);
  }
  for (const SupportLibrary* library : libraries)
    if (library->program_ending) library->program_ending();
  // 5. The rest.
  if (HWND owner = s.owner.exchange(nullptr)) DestroyWindow(owner);
  if (s.ole_started) {
    s.ole_started = false;
    OleUninitialize();
  }
}

void end_program(int32_t code) {
  note_sequence_end(code);
  if (is_gui_thread()) {
    run_cleanup();
    // At once: no static destructors or exit handlers of the process.
    ExitProcess(static_cast<UINT>(final_code(code)));
  }
  // Dispatch stops now, unless a final sequence still runs: the end waits for
  // it on the GUI thread, which keeps dispatching meanwhile.
  begin_end();
  if (HWND owner = owner_window()) SendMessageW(owner, kEndRequest, static_cast<WPARAM>(code), 0);
  // A final sequence still under way ends the process itself.
  while (sequence_unfinished()) Sleep(50);
  // The GUI thread could not take the request: end here, without a clean-up.
  ExitProcess(static_cast<UINT>(final_code(code)));
}

void raise_control_event(uint32_t window, uint32_t control, int32_t event) {
  if (program_ending()) return;
  if (is_gui_thread()) {
    dispatch_event(window, control, event);
    return;
  }
  HWND owner = owner_window();
  if (!owner) return;
  auto* pending = new PendingEvent{window, control, event};
  if (!PostMessageW(owner, kRaiseEvent, 0, reinterpret_cast<LPARAM>(pending))) delete pending;
}

const SupportLibrary& core_library() {
  static const SupportLibrary library{"核心运行库", &register_core_types, [] {}};
  return library;
}

}  // namespace rt

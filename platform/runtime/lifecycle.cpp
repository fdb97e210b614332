// The end of the program: the exit-routine list, the clean-up, end_program,
// and the hidden owner window that takes requests from other threads.
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/core.h"

namespace rt {
namespace core {
namespace {

struct LifeState {
  std::mutex mutex;  // guards the two lists
  std::vector<void (*)()> exit_routines;
  std::vector<const SupportLibrary*> libraries;
  std::atomic<bool> ending{false};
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

void stop_dispatch() { life().ending.store(true); }

HWND owner_window() { return life().owner.load(); }

bool message_loop_begun() { return life().loop_begun; }
void begin_message_loop() { life().loop_begun = true; }
void set_quit_code(int32_t code) { life().quit_code = code; }

void window_destroyed() {
  if (life().loop_begun && open_window_count() == 0) PostQuitMessage(0);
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

bool program_ending() { return life().ending.load(); }

int32_t quit_code() { return life().quit_code; }

void run_cleanup() {
  LifeState& s = life();
  // 1. No window or timer handler runs from here on.
  stop_dispatch();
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
  if (is_gui_thread()) {
    run_cleanup();
    // At once: no static destructors or exit handlers of the process.
    ExitProcess(static_cast<UINT>(code));
  }
  stop_dispatch();
  if (HWND owner = owner_window()) SendMessageW(owner, kEndRequest, static_cast<WPARAM>(code), 0);
  // The GUI thread could not take the request: end here, without a clean-up.
  ExitProcess(static_cast<UINT>(code));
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

// Probe control types and handlers for the loader's and timers' tests: they
// record what the run time asks of them, in order.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace probe {

inline constexpr uint32_t main_window = 0x100, main_unit = 0x101;
inline constexpr uint32_t high = 17, low = 18, frame = 19, hidden = 20, timer1 = 21, timer2 = 22;
inline constexpr uint32_t second_window = 0x200, second_timer = 34;
inline constexpr uint32_t failing_window = 0x300, unknown_window = 0x400, unknown_control = 65;
inline constexpr uint32_t closing_window = 0x500, stored_window = 0x600;

// Probe messages: offered to every probe; `low` handles kHandledByLow.
inline constexpr UINT kOffered = WM_USER + 5;
inline constexpr UINT kHandledByLow = WM_USER + 6;

struct Entry {
  std::string what;  // "create 17", "paint 19", "on_tick_1", ...
  DWORD thread;
  DWORD at;  // GetTickCount() when it happened
};
std::vector<Entry>& log();
std::vector<std::string> names();  // the `what` of each entry
int count(const std::string& what);
void clear();

// What each bound handler does besides logging itself.
struct Hooks {
  std::function<void()> created, tick1, tick2, second_created, second_tick;
};
Hooks& hooks();

// What the probes saw when they painted.
struct PaintSeen {
  bool memory_dc = false;
  SIZE bitmap{};
  COLORREF first_pixel = 0;  // at (1, 1) before the first control painted
};
PaintSeen& paint_seen();

// Runs the GUI thread's messages for `ms` milliseconds.
void pump_for(DWORD ms);
// Runs messages until `done` or `timeout_ms`; returns `done()`.
bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = 5000);

// Destroys every probe window that is still open and forgets the log.
void reset();

}  // namespace probe

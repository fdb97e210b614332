// The run time's inner parts, shared by its files and by its own tests: the
// window definitions as the loader keeps them, the live windows, event
// dispatch and the pieces of the end of the program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/control.h"

namespace rt::core {

// ---- texts ------------------------------------------------------------------

std::wstring utf8_to_wide(std::string_view text);
std::string utf8_to_ansi(std::string_view text);

// ---- window definitions -------------------------------------------------------

// The name of the RCDATA resource that holds every window definition.
inline constexpr char kDefinitionsResource[] = "WINDOW_DEFINITIONS";

// Event indexes of a window unit.
inline constexpr int32_t kWindowCreation = 0;
inline constexpr int32_t kWindowMoved = 3;
inline constexpr int32_t kWindowSized = 4;

struct ControlDefinition {
  ControlDef def;
  std::string tag;                    // property 4 as stored (UTF-8)
  std::map<int32_t, Handler> events;  // event index -> bound handler
};

struct WindowDefinition {
  uint32_t id = 0;
  uint32_t unit_id = 0;
  std::string title;  // UTF-8
  std::string tag;    // the unit's property 4 (UTF-8)
  int width = 0, height = 0;
  int stored_left = 0, stored_top = 0;
  bool centred = true;
  bool control_box = true, min_box = false, max_box = false;
  bool esc_closes = true;
  bool topmost = false;
  bool show_in_taskbar = true;
  bool visible = true;
  std::map<int32_t, Handler> events;  // the unit's bindings
  std::vector<ControlDefinition> controls;  // definition order
};

using Definitions = std::map<uint32_t, std::shared_ptr<const WindowDefinition>>;

// Thrown by parse_definitions for a definition that cannot be read.
struct DefinitionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the JSON of the definitions resource and binds each event to a
// handler of `handlers` by name. Throws DefinitionError.
Definitions parse_definitions(std::string_view json, std::span<const HandlerBinding> handlers);

// The definitions loaded by runtime_init (empty before and after the end).
std::shared_ptr<const WindowDefinition> find_definition(uint32_t window);
void set_definitions(Definitions definitions);
void release_definitions();

// ---- the program's windows -----------------------------------------------------

// The outer rectangle's top-left corner of a centred window of that size on
// the primary screen: whole numbers, rounded toward zero.
POINT centred_position(int width, int height);

// Whether a window of the program is loaded; any thread may ask.
bool window_loaded(uint32_t window);
// The number of the program's open windows (GUI thread).
size_t open_window_count();
// The program's window that `hwnd` belongs to, or 0 (GUI thread).
uint32_t window_of(HWND hwnd);
// The window handle of a loaded window, or null (GUI thread).
HWND window_handle(uint32_t window);

// Builds and opens a window (OpenWindow's work). False when it cannot.
bool open_window(uint32_t window, std::optional<uint32_t> owner, bool modal);

// Property writes and events, on the GUI thread.
void write_property(uint32_t window, uint32_t control, int32_t property, int32_t element,
                    ValueCell value);
void dispatch_event(uint32_t window, uint32_t control, int32_t event);

// One message of any of the run time's loops: the keys that close a window,
// then the ordinary translation and dispatch.
void dispatch_message(MSG& msg);
// Dispatches the messages that are waiting, without waiting for more. A quit
// request met on the way is put back for the loop that owns it.
void pump_waiting_messages();

// ---- events and the end ------------------------------------------------------

// Window events are held (dropped) while a window is being built.
void hold_events();
void release_events();
bool events_held();

bool is_gui_thread();
// Stops window and timer event dispatch for good, whatever runs.
void stop_dispatch();
// Begins the program's end: stops event dispatch for good. False (and nothing
// changes) while a final sequence runs that has not asked for the end itself.
bool begin_end();
// Whether the final sequence has begun; whether it has begun and not yet
// asked for the end; whether it is such a sequence on the calling thread.
bool final_sequence_begun();
bool sequence_unfinished();
bool sequence_runs_here();
// A run-time error: from now on the program ends with -1, and the exit
// routines are gone.
void latch_runtime_error();
// The exit code that an end asked for with `code` ends with: -1 after a
// run-time error, else the final sequence's code once it has asked for the
// end, else `code`.
int32_t final_code(int32_t code);
// Called when a window of the program is destroyed: posts the quit request
// once the last one is gone and the message loop has begun.
void window_destroyed();
bool message_loop_begun();
void begin_message_loop();
void set_quit_code(int32_t code);

// The hidden owner window's messages.
inline constexpr UINT kEndRequest = WM_APP + 1;    // wParam: exit code
inline constexpr UINT kRaiseEvent = WM_APP + 2;    // lParam: PendingEvent*
inline constexpr UINT kWriteProperty = WM_APP + 3; // lParam: PendingWrite*
HWND owner_window();
LRESULT CALLBACK owner_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Records what runtime_init set up; the calling thread becomes the GUI thread.
void record_start(HWND owner, bool ole_started);
struct PendingWrite {
  uint32_t window, control;
  int32_t property, element;
  ValueCell value;
};

// Empties the exit-routine list without running it.
void empty_exit_routines();

// Starts a support library and remembers it for the end.
void start_library(const SupportLibrary& library);
void register_core_types();

// The text of the run-time error box, lines joined by CR LF, with the final
// line break.
std::string error_box_text(const char* message, int32_t code, uint32_t window, uint32_t control);

// The full path of the program's executable.
std::wstring exe_path();

// The run directory of an executable path: its folder without a trailing
// backslash; for a drive's root the drive alone. Split as UTF-16, since a GBK
// trail byte may look like a backslash.
std::wstring run_directory_of(const std::wstring& exe_path);

}  // namespace rt::core

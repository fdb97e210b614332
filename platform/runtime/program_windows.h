// The program's live windows: how they open, where they stand, and the
// messages, property writes and events that reach them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/runtime/runtime.h"

namespace rt::core {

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

}  // namespace rt::core

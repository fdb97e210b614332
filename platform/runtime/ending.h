// Event dispatch and the program's end: the phases that stop dispatch, the
// final sequence, the run-time error latch and the exit code.
#pragma once

#include <cstdint>

namespace rt::core {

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
void begin_message_loop();
void set_quit_code(int32_t code);

// Empties the exit-routine list without running it.
void empty_exit_routines();

}  // namespace rt::core

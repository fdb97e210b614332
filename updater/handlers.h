// The program's routines, grouped as the program is: start and end, the
// notice window, the download, its events, the progress display and the
// finishing sequence.
#pragma once

#include <cstdint>
#include <span>

#include "platform/runtime/runtime.h"

namespace updater {

// The program's run, from the one-run claim to the end of its message loop,
// with the windows' events bound to `handlers`. program_entry's work.
int32_t run_program(std::span<const rt::HandlerBinding> handlers);
void release_globals();

void on_notice_window_created();
void on_startup_timer();
void load_progress_window();

void on_progress_window_created();

int32_t __stdcall download_event_thunk(int32_t event_code, int32_t value1, int32_t value2,
                                       int32_t value3, int32_t task);
int32_t on_download_event(int32_t event_code, int32_t value1, int32_t value2, int32_t value3,
                          int32_t task);

void on_progress_timer();

[[noreturn]] void finish_update();

// The finishing sequence that a finished download starts: finish_update. The
// handlers' tests put a stand-in here, which must not return either.
extern void (*finish_routine)();

}  // namespace updater

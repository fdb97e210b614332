// The download's events.
#include "platform/net/download.h"
#include "platform/runtime/owned_text.h"
#include "platform/runtime/runtime.h"
#include "updater/globals.h"
#include "updater/handlers.h"

namespace updater {

namespace {

// The partial archive of a download that the program's end stopped.
void remove_stopped_archive() {
  if (!archive_name) return;
  rt::RemoveFile(rt::OwnedText{rt::run_directory_path(archive_name)}.get(), true);
}

}  // namespace

int32_t __stdcall download_event_thunk(int32_t event_code, int32_t value1, int32_t value2,
                                       int32_t value3, int32_t task) {
  return on_download_event(event_code, value1, value2, value3, task);
}

int32_t on_download_event(int32_t event_code, int32_t value1, int32_t value2, int32_t value3,
                          int32_t task) {
  if (event_code == net::event_total_size) {
    total_size.store(static_cast<double>(value2));
  } else if (event_code == net::event_task_ended) {
    // Once begun, the sequence holds the program's end back until it has
    // finished; a task that the program's own end stopped is no update.
    if (rt::begin_final_sequence()) finish_routine();
    remove_stopped_archive();
  } else if (event_code == net::event_file_exists) {
    // An archive that could not be removed before the download: give up
    // rather than download under another name and extract the stale one.
    return net::file_exists_give_up;
  }
  return 0;
}

}  // namespace updater

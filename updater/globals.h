// The program's four globals and the building of its task parameter record.
#pragma once

#include <atomic>

#include "platform/net/download.h"

namespace updater {

// The archive's file name: null until the progress window is created, then the
// constant text "vrnt.zip".
extern char* archive_name;
// The one task parameter record, built by init_globals.
extern net::TaskParam* task_record;
// The one download object, built by init_globals.
extern net::Download* download_object;
// The archive's total size in bytes once the size event has come, else 0.0.
// Written on the task's control thread, read on the GUI thread: the whole
// 8-byte value moves at once.
extern std::atomic<double> total_size;
static_assert(std::atomic<double>::is_always_lock_free, "total_size moves as one 8-byte value");

// Builds the task parameter record with its defaults and the download object.
void init_globals();

}  // namespace updater

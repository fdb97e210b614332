// In these tests the finishing sequence only records that it ran and then
// holds its thread, as the real one does until the process ends. The real
// sequence is tested end to end with the built updater.
#include <windows.h>

#include <atomic>

#include "tests/updater/finish_stand_in.h"
#include "updater/handlers.h"

namespace finish_stand_in {

std::atomic<int> runs{0};

namespace {

void hold() {
  ++runs;
  for (;;) Sleep(INFINITE);
}

// Set before any test runs: the real sequence would end the test process.
[[maybe_unused]] const bool installed = (updater::finish_routine = &hold, true);

}  // namespace

}  // namespace finish_stand_in

// How often the finishing sequence ran in this test process.
#pragma once

#include <atomic>

namespace finish_stand_in {
extern std::atomic<int> runs;
}

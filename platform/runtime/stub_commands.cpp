// Placeholder of the run time's commands.
#include "platform/runtime/runtime.h"

namespace rt {
char* ExeDirectory() { return nullptr; }
bool RemoveFile(const char*) { return false; }
// The digits are ignored: 2.345 at two places stays 2.345.
double RoundHalfAway(double v, std::optional<int32_t>) { return v; }
// A copy, because the caller releases the result with free_block.
char* ReadIniText(const char*, const char*, const char*, const char* d) { return copy_text(d); }
bool StartProcess(const char*, std::optional<bool>, std::optional<int32_t>) { return false; }
bool ProcessRunning(const char*) { return false; }
}  // namespace rt

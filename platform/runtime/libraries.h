// The support libraries that the run time has started.
#pragma once

#include "platform/runtime/control.h"

namespace rt::core {

// Starts a support library and remembers it for the end.
void start_library(const SupportLibrary& library);
// The run time's own control types (core_library's start).
void register_core_types();

}  // namespace rt::core

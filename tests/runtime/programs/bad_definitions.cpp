// A program whose window definitions cannot be read.
#include <windows.h>

#include "platform/runtime/runtime.h"

int32_t program_entry() {
  rt::runtime_init();
  MessageBoxA(nullptr, "runtime_init returned", "bad_definitions", MB_OK);
  return 0;
}

std::span<const rt::HandlerBinding> rt::program_handlers() { return {}; }

// A program whose window definitions cannot be read.
#include <windows.h>

#include "platform/runtime/control.h"

int32_t program_entry() {
  static const rt::SupportLibrary* const libraries[] = {&rt::core_library()};
  rt::runtime_init(libraries, {});
  MessageBoxA(nullptr, "runtime_init returned", "bad_definitions", MB_OK);
  return 0;
}

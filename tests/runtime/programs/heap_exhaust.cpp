// A program that asks the heap for a block it cannot give.
#include "platform/runtime/control.h"

int32_t program_entry() {
  static const rt::SupportLibrary* const libraries[] = {&rt::core_library()};
  rt::runtime_init(libraries, {});
  rt::alloc_block(0x7FFFFFF0);
  return 0;  // never reached: the failed allocation ends the program
}

// A program that asks the heap for a block it cannot give.
#include "platform/runtime/runtime.h"

int32_t program_entry() {
  rt::runtime_init();
  rt::alloc_block(0x7FFFFFF0);
  return 0;  // never reached: the failed allocation ends the program
}

std::span<const rt::HandlerBinding> rt::program_handlers() { return {}; }

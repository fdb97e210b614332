// The run time's application start.
#include <windows.h>

#include "platform/runtime/runtime.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ::program_entry(); }

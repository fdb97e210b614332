// The run time's application start: the framework that calls the program's
// entry and ends the process.
//
// The entry's result 0 means that nothing further is to run: the framework
// goes to its exit step, which runs the clean-up, and the process leaves
// through its ordinary exit with the quit request's code. The application
// object is destroyed among the static destructors and runs the clean-up once
// more; by then the exit routines and the libraries have been dealt with, so
// that second run finds nothing to do.
#include <windows.h>

#include "platform/runtime/runtime.h"

namespace {

struct Application {
  ~Application() { rt::run_cleanup(); }
};
Application application;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ::program_entry();
  rt::run_cleanup();  // the exit step
  return rt::quit_code();
}

// The kit as a support library of the run time: its control types and its
// drawing engine.
#include <mutex>

#include "platform/runtime/control.h"
#include "platform/skin/controls.h"
#include "platform/skin/draw.h"
#include "platform/skin/skin.h"

namespace skin {
namespace {

// GDI+ runs while anyone draws with it: the library from its start to the
// program's end, and each message box while it is open. A box may still be
// open on another thread when the program ends (its windows are gone, its
// clean-up has told the libraries); shutting GDI+ down under a box that still
// paints would pull its objects from under it. So the last user to go shuts
// it down, and a box opened after that starts it again.
struct Engine {
  std::mutex mutex;
  int users = 0;
  ULONG_PTR token = 0;
};

Engine& engine() {
  static Engine* e = new Engine;  // never destroyed: boxes may outlive statics
  return *e;
}

bool library_holds_engine = false;  // GUI thread only

void start() {
  if (!library_holds_engine) {
    library_holds_engine = true;
    acquire_drawing_engine();
  }
  rt::register_control_type({"WindowEx", 0, &create_window_ex});
  rt::register_control_type({"LabelEx", 1, &create_label_ex});
  rt::register_control_type({"ProgressbarEx", 1, &create_progressbar_ex});
}

void program_ending() {
  if (library_holds_engine) {
    library_holds_engine = false;
    release_drawing_engine();
  }
}

}  // namespace

void acquire_drawing_engine() {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  if (e.users++ == 0) {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&e.token, &input, nullptr) != Gdiplus::Ok) e.token = 0;
  }
}

void release_drawing_engine() {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  if (e.users > 0 && --e.users == 0 && e.token) {
    Gdiplus::GdiplusShutdown(e.token);
    e.token = 0;
  }
}

const rt::SupportLibrary& library() {
  static const rt::SupportLibrary lib{"皮肤界面库", &start, &program_ending};
  return lib;
}

}  // namespace skin

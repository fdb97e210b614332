// The kit as a support library of the run time: its control types and its
// drawing engine.
#include "platform/runtime/control.h"
#include "platform/skin/controls.h"
#include "platform/skin/draw.h"
#include "platform/skin/skin.h"

namespace skin {
namespace {

ULONG_PTR gdiplus_token = 0;

void start() {
  if (!gdiplus_token) {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus_token, &input, nullptr);
  }
  rt::register_control_type({"WindowEx", 0, &create_window_ex});
  rt::register_control_type({"LabelEx", 1, &create_label_ex});
  rt::register_control_type({"ProgressbarEx", 1, &create_progressbar_ex});
}

void program_ending() {
  if (gdiplus_token) {
    Gdiplus::GdiplusShutdown(gdiplus_token);
    gdiplus_token = 0;
  }
}

}  // namespace

const rt::SupportLibrary& library() {
  static const rt::SupportLibrary lib{"皮肤界面库", &start, &program_ending};
  return lib;
}

}  // namespace skin

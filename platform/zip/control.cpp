// The ZIP control: a never-seen control with no properties of its own. It
// only names the target of the progress event that Unzip raises; the
// extraction itself needs nothing from it.
#include <memory>

#include "platform/runtime/control.h"
#include "platform/zip/self_update.h"
#include "platform/zip/zip.h"

namespace zip {

namespace {

class ZipControl : public rt::Control {};

std::unique_ptr<rt::Control> create_zip_control(rt::ControlHost&, const rt::ControlDef&) {
  return std::make_unique<ZipControl>();
}

constexpr rt::ControlType kZipType{"ZIP", 1, &create_zip_control};

}  // namespace

const rt::SupportLibrary& library() {
  static const rt::SupportLibrary lib{"压缩库",
                                      [] {
                                        rt::register_control_type(kZipType);
                                        self::remove_set_aside();
                                      },
                                      [] {}};
  return lib;
}

}  // namespace zip

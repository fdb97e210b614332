// Placeholder of the window-skin kit.
#include "platform/skin/skin.h"
#include "platform/runtime/control.h"

namespace skin {
int32_t skin_message_box(const MessageBoxArgs&) { return 1; }
const rt::SupportLibrary& library() {
  static const rt::SupportLibrary lib{"皮肤界面库", [] {}, [] {}};
  return lib;
}
}  // namespace skin

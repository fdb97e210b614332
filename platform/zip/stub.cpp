// Placeholder of the compression library.
#include "platform/zip/zip.h"
#include "platform/runtime/control.h"

namespace zip {
int32_t Unzip(uint32_t, uint32_t, const char*, const char*) { return -1; }
const rt::SupportLibrary& library() {
  static const rt::SupportLibrary lib{"压缩库", [] {}, [] {}};
  return lib;
}
}  // namespace zip

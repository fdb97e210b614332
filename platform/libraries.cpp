// The support libraries that the run time starts, in order.
#include "platform/net/download.h"
#include "platform/runtime/control.h"
#include "platform/skin/skin.h"
#include "platform/zip/zip.h"

namespace rt {

const SupportLibrary& core_library();

std::span<const SupportLibrary* const> support_libraries() {
  static const SupportLibrary* const libraries[] = {
      &core_library(), &net::library(), &zip::library(), &skin::library()};
  return libraries;
}

}  // namespace rt

// The compression library: the ZIP control and its unzip operation.
#pragma once

#include <cstdint>

namespace platform {
class HeldFile;
}
namespace rt {
struct SupportLibrary;
}

namespace zip {

// Extracts `archive` into `target` through the ZIP control addressed by
// (window, control). The extraction does not need the control to exist any
// more (the user may have closed its window); the control's progress event is
// raised after each entry only while it does.
// Returns 1 when every entry was extracted; 0 when the target cannot be
// created, the file is no ZIP archive, or an entry cannot be written or is
// refused; -1 when the archive does not exist or an argument is missing.
// An entry whose target is the running program's own executable renames the
// running file aside as "<name>.old" and moves the new one in (the old one is
// put back when that fails); the library's start removes it again.
int32_t Unzip(uint32_t window, uint32_t control, const char* archive, const char* target);

// The same over an archive held open (the opening whose signature was
// checked). Gives 0 where the path form gives 0, -1 only for a missing target.
int32_t Unzip(uint32_t window, uint32_t control, const platform::HeldFile& archive,
              const char* target);

// The library as the run time starts and ends it. Its start registers the
// "ZIP" type and removes the executable that an earlier run set aside.
const rt::SupportLibrary& library();

}  // namespace zip

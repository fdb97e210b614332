// The compression library: the ZIP control and its unzip operation.
#pragma once

#include <cstdint>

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
int32_t Unzip(uint32_t window, uint32_t control, const char* archive, const char* target);

// The library as the run time starts and ends it (registers the "ZIP" type).
const rt::SupportLibrary& library();

}  // namespace zip

// The run-time error box.
#pragma once

#include <cstdint>
#include <string>

namespace rt::core {

// The text of the run-time error box, lines joined by CR LF, with the final
// line break.
std::string error_box_text(const char* message, int32_t code, uint32_t window, uint32_t control);

}  // namespace rt::core

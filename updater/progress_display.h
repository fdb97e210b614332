// The share of the archive received, as the progress bar shows it.
#pragma once

#include <cstdint>

namespace updater {

// The bar position for `received` bytes of `size`: the share in whole percent,
// half rounded away from zero; 0 while the size is not known (0.0). Not
// bounded: the bar holds it within its range.
int32_t bar_position_for(int32_t received, double size);

}  // namespace updater

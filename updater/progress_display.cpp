// The progress display.
#include "updater/progress_display.h"

#include <cstdint>

#include "platform/net/download.h"
#include "platform/runtime/runtime.h"
#include "updater/globals.h"
#include "updater/handlers.h"
#include "updater/ids.h"

namespace updater {

// With 1 byte of 8 received, the quotient 0.125 becomes 12.5 and rounds to 13.
int32_t bar_position_for(int32_t received, double size) {
  // Dividing by 0.0 would give NaN or infinity, and casting either to an integer is undefined.
  if (size == 0.0) return 0;  // the size event has not come yet
  const double q = static_cast<double>(received) / size;
  const double s = q * 100.0;
  const double r = rt::RoundHalfAway(s, 0);
  const int64_t i = static_cast<int64_t>(r);
  // Narrowing through unsigned types keeps the low 32 bits.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
}

// Ticks before the size event set the bar to 0, however many bytes have arrived.
void on_progress_timer() {
  const int32_t n = net::ReceivedBytes(download_object);
  const int32_t position = bar_position_for(n, total_size.load());
  rt::set_unit_property(progress_window, progress_bar, bar_position, -1,
                        rt::ValueCell::of_int(position));
}

}  // namespace updater

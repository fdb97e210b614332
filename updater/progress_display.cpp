// The progress display.
#include <cstdint>

#include "platform/net/download.h"
#include "platform/runtime/runtime.h"
#include "updater/globals.h"
#include "updater/handlers.h"
#include "updater/ids.h"

namespace updater {

void on_progress_timer() {
  const int32_t n = net::ReceivedBytes(download_object);
  const double size = total_size.load();
  int32_t position = 0;
  if (size != 0.0) {
    const double q = static_cast<double>(n) / size;
    const double s = q * 100.0;
    const double r = rt::RoundHalfAway(s, 0);
    const int64_t i = static_cast<int64_t>(r);
    position = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
  }
  rt::set_unit_property(progress_window, progress_bar, bar_position, -1,
                        rt::ValueCell::of_int(position));
}

}  // namespace updater

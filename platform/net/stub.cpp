// Placeholder of the network transfer library.
#include "platform/net/download.h"
#include "platform/runtime/control.h"

namespace net {
// Satisfies the download interface without transferring anything: each submission is refused, the
// received count stays 0, and starting or ending the library does nothing.
bool SubmitTask(Download*, const TaskParam*) { return false; }
int32_t ReceivedBytes(const Download* object) { return 0; }
void DestroyDownload(Download* object) { object->live_task = 0; }
const rt::SupportLibrary& library() {
  static const rt::SupportLibrary lib{"网络传输库", [] {}, [] {}};
  return lib;
}
}  // namespace net

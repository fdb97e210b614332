// Placeholder of the signature check.
#include "platform/signature/signature.h"

namespace sig {
bool verify_archive_file(const char*, const char*) { return false; }
}  // namespace sig

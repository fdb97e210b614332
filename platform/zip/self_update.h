// Replacing the running program's own executable. Windows refuses to write
// over or delete a running exe but lets it be renamed, so the running file is
// renamed aside in its own folder, under a fixed name, and the new file takes
// its place. The file set aside is removed at the program's next start.
#pragma once

#include <optional>
#include <string>

namespace zip::self {

// True when `path` names the running program's own executable (full paths
// compared without regard to letter case, short names resolved).
bool is_own_executable(const std::wstring& path);

// Renames the running executable aside in its folder, as "<name>.old" (or
// "<name>.old2" up to "<name>.old9" while an older one cannot be removed);
// the path it now has, or nothing when it cannot be renamed.
std::optional<std::wstring> set_aside();

// Removes what an earlier run set aside beside the running executable; what
// cannot be removed now (still running, say) is scheduled for removal at the
// next reboot.
void remove_set_aside();

}  // namespace zip::self

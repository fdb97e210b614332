// The check that turns an archive entry's name into a path inside the target.
// Pure: it takes the name already decoded, so it builds and is fuzzed without
// Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zip {

// The decoded entry name as a relative path with backslashes; nothing when it
// is empty, absolute, names a drive, a UNC share or a stream (any ":"), holds
// a NUL, climbs out of the target through "..", or has a part made only of
// dots and blanks (Windows would drop them and name another file).
std::optional<std::wstring> relative_entry_path(std::wstring_view name);

}  // namespace zip

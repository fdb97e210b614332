// The check of the main application's executable name before it goes into
// the kill command. Pure: it judges characters, so it builds and is fuzzed
// without Windows.
#pragma once

#include <string_view>

namespace updater {

// True when `name` (already converted from the ANSI code page) can stand in the
// kill command as a plain file name: not empty; no \ / : " * ? < > | and no
// control character (below 0x20, or 0x7F).
bool is_plain_file_name(std::wstring_view name);

}  // namespace updater

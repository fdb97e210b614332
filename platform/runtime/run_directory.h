// Where the program runs: its executable and the folder that holds it.
#pragma once

#include <string>

namespace rt::core {

// The full path of the program's executable.
std::wstring exe_path();

// The run directory of an executable path: its folder without a trailing
// backslash; for a drive's root the drive alone. Split as UTF-16, since a GBK
// trail byte may look like a backslash.
std::wstring run_directory_of(const std::wstring& exe_path);

}  // namespace rt::core

#pragma once

#include <string>
#include <string_view>

namespace utils {

// The logon script that asks for `resolution_ms` and keeps asking: UTF-8 with a byte-order mark
// (Windows PowerShell reads a script without one in the ANSI code page), lines ending in CR LF.
// `log_path` is written as a single-quoted PowerShell literal, where no character acts.
[[nodiscard]] std::string persistence_script(double resolution_ms, std::string_view log_path);

// The Startup-folder launcher that starts the script hidden: UTF-16LE with a byte-order mark,
// which the Windows Script Host reads whatever the user's code page.
[[nodiscard]] std::string startup_launcher(std::string_view ps1_path);

// The PowerShell script that times `total` sleeps of `sleep_ms` after five unmeasured ones.
[[nodiscard]] std::string sleep_measure_script(int sleep_ms, int total);

}  // namespace utils

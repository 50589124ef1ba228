#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// argv as the Microsoft C runtime builds it from a whole command line: argv[0] runs to the
// next blank, or between quotes without any escape; the rest as split_arguments.
[[nodiscard]] std::vector<std::string> split_command_line(std::string_view line);

// Arguments by the C runtime's rules: blanks outside quotes separate, `"` toggles quoting,
// `""` inside quotes is a literal quote, 2n backslashes before a quote give n and the quote
// acts, 2n+1 give n and a literal quote; other backslashes are literal.
[[nodiscard]] std::vector<std::string> split_arguments(std::string_view text);

// The command line whose split gives back `args` (arguments quoted only where needed).
[[nodiscard]] std::string join_command_line(const std::vector<std::string>& args);

// The program a name stands for: its base name without directory, quotes or ".exe", in lower
// case ("C:\Windows\System32\SC.EXE" -> "sc").
[[nodiscard]] std::string program_key(std::string_view program);

}  // namespace sim

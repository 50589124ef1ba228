#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;

// What percent expansion of a batch line knows: %0..%9 and the variables.
struct BatchArguments {
  std::vector<std::string> args;  // args[0] the batch file as invoked, quotes included
  std::string full_path;          // what %~f0 gives
  std::string cwd;                // folder that makes the other arguments absolute
};

// Percent expansion of a line of a batch file: "%%" is "%", %0..%9, %* and %~[fdpnx]N give
// arguments, %NAME% a variable; an undefined variable and a lone "%" vanish.
[[nodiscard]] std::string expand_batch_line(std::string_view line, const BatchArguments& batch,
                                            const VariableLookup& variables);

// Percent expansion of a command line given to cmd /c: %NAME% when defined, everything else
// (an undefined %NAME%, "%%") stays as it is.
[[nodiscard]] std::string expand_command_line(std::string_view line,
                                              const VariableLookup& variables);

enum class Link {
  none,        // the last command of the line
  always,      // &
  on_success,  // &&
  on_failure,  // ||
  pipe,        // |
};

struct Redirect {
  int stream = 1;  // 0 input, 1 output, 2 errors
  bool append = false;
  std::string target;  // a file name with its quotes removed, or "&1" / "&2"
};

// One command of a line: its text with carets removed and quotes kept, as cmd hands it on.
struct CommandNode {
  std::string text;
  std::vector<Redirect> redirects;
  Link next = Link::none;
};

// The second phase of cmd's parsing: "^" escapes the next character outside quotes and is
// removed; `"` toggles quoting unless escaped; outside quotes "&", "&&", "||" and "|" separate
// commands and "<", ">", ">>" redirect. A leading "@" is dropped, and "rem" ends the line.
[[nodiscard]] std::vector<CommandNode> split_commands(std::string_view line);

}  // namespace sim

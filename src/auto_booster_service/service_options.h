#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace auto_booster {

enum class ServiceAction { run, register_startup, unregister_startup, status, help };

struct ParsedOptions {
  ServiceAction action = ServiceAction::run;
  std::string error;  // an argument the program does not know; empty when all were known
};

// The command line after the program's name. Of several options only the first of --register,
// --unregister and --status, in this order, runs.
[[nodiscard]] ParsedOptions parse_options(const std::vector<std::string>& args);

// The usage help with the options' texts, and the one-line usage for a wrong command line.
[[nodiscard]] std::string help_text();
[[nodiscard]] std::string usage_line();

// Runs a registration option and prints its outcome; the program's exit code: 0 when it did
// what it was asked, 1 when the registration or its removal failed.
[[nodiscard]] int run_option(ServiceAction action, platform::Windows& windows, std::ostream& out);

}  // namespace auto_booster

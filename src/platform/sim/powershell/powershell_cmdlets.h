#pragma once

#include <chrono>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/tools/commands.h"

namespace sim {

enum class ErrorAction {
  proceed,            // the default: report the error and go on
  stop,               // report it and end the script
  silently_continue,  // neither report it nor stop
};

struct CmdletResult {
  std::string out;
  std::string warning;           // the warning stream, without its "WARNING: " prefix
  std::string warning_variable;  // -WarningVariable that receives it
  std::string error;             // empty on success
  ErrorAction action = ErrorAction::proceed;
  std::chrono::nanoseconds duration{0};
};

// A PowerShell statement of the program's scripts, recognised by its exact form.
struct Cmdlet {
  std::string_view name;
  std::regex pattern;
  CmdletResult (*run)(const Session& session, const std::smatch& match);
};

[[nodiscard]] std::span<const Cmdlet> known_cmdlets();

// The memory agent's statements.
void add_memory_agent_cmdlets(std::vector<Cmdlet>& rows);

}  // namespace sim

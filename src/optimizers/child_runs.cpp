#include "optimizers/child_runs.h"

#include <utility>

namespace optimizers {

std::vector<std::string> powershell_command(std::string script) {
  return {"powershell", "-NoProfile", "-NonInteractive", "-Command",
          std::string(kUtf8OutputLine) + std::move(script)};
}

std::string run_failure_text(const platform::RunOutcome& outcome) {
  if (outcome.error == platform::RunError::timed_out) return "the command timed out";
  if (!outcome.message.empty()) return outcome.message;
  return "the command could not be run";
}

}  // namespace optimizers

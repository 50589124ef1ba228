#pragma once

#include <string>
#include <vector>

#include "platform/processes.h"

namespace optimizers {

// The arguments that run `script` in a hidden PowerShell without profile or prompts.
[[nodiscard]] std::vector<std::string> powershell_command(std::string script);

// Why a run gave no output, for the log.
[[nodiscard]] std::string run_failure_text(const platform::RunOutcome& outcome);

}  // namespace optimizers

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/processes.h"

namespace optimizers {

// The first line of every script whose output the program reads: Windows PowerShell 5.1 writes
// piped output in the OEM code page unless the console's output encoding is UTF-8, which this
// sets (without a byte-order mark).
inline constexpr std::string_view kUtf8OutputLine =
    "[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)\n";

// The arguments that run `script` in a hidden PowerShell without profile or prompts, its output
// in UTF-8.
[[nodiscard]] std::vector<std::string> powershell_command(std::string script);

// Why a run gave no output, for the log.
[[nodiscard]] std::string run_failure_text(const platform::RunOutcome& outcome);

}  // namespace optimizers

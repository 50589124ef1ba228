#pragma once

#include "platform/sim/commands.h"

namespace sim {

// The command-line tools of the simulated PC. Each reads and changes the machine as the
// Windows tool would and prints what it prints.
[[nodiscard]] Execution run_sc(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_reg(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_cmd(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_powershell(const Session& session, const Invocation& invocation);

}  // namespace sim

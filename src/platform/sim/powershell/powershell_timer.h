#pragma once

#include <optional>
#include <string>

#include "platform/sim/tools/commands.h"

namespace sim {

// The program's sleep-measurement script: PowerShell times its own sleeps, which last as its
// own process's timer makes them, and prints each in milliseconds with four decimals in the
// user's number format. Absent for any other script.
[[nodiscard]] std::optional<Execution> run_timer_script(const Session& session,
                                                        const std::string& script);

}  // namespace sim

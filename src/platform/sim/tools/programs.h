#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/parts.h"

namespace sim {

// Starts an installed program: args[0] names an executable file on the simulated drives, and
// its process gets `parent_pid` as its parent. False when the file is no program. A launcher
// given nothing to launch starts, exits at once and leaves no process behind.
[[nodiscard]] bool launch_program(Parts& parts, const std::vector<std::string>& args,
                                  std::uint32_t parent_pid, bool admin);

// The working set a program of that image name typically has, in bytes.
[[nodiscard]] std::uint64_t typical_memory(std::string_view image);

}  // namespace sim

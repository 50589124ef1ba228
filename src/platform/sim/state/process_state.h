#pragma once

#include <nlohmann/json_fwd.hpp>

namespace sim {

struct Parts;

// The process table as JSON, with the files each process holds.
[[nodiscard]] nlohmann::json processes_json(const Parts& parts);
// Replaces the table with the processes of `rows` (entries of a wrong form are left out),
// holds their files again and keeps new process ids clear of theirs.
void apply_processes(const nlohmann::json& rows, Parts& parts);

}  // namespace sim

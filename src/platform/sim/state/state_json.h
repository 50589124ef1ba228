#pragma once

#include <filesystem>

#include <nlohmann/json_fwd.hpp>

namespace sim {

struct Parts;

// The state of a machine as JSON: registry, running services, restore points, access rules
// added to the stock ones, and the settings (administrator, version).
[[nodiscard]] nlohmann::json state_of(const Parts& parts);
// Applies what `state` holds; a part that is missing or of a wrong type is left as it is.
void apply_state(const nlohmann::json& state, Parts& parts);

// Applies the state saved in `path`; false, changing nothing, when the file is missing,
// unreadable or holds no JSON object.
bool load_state_file(const std::filesystem::path& path, Parts& parts);
// Writes the state through a temporary file beside `path` and a rename.
[[nodiscard]] bool save_state_file(const std::filesystem::path& path, const Parts& parts);

}  // namespace sim

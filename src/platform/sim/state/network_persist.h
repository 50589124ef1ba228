#pragma once

#include <nlohmann/json_fwd.hpp>

namespace sim {

struct Parts;

// The adapters, TCP/IP globals and resolvers as JSON.
[[nodiscard]] nlohmann::json network_json(const Parts& parts);
// Replaces them with what `state` holds; a part of a wrong form is left as it is.
void apply_network(const nlohmann::json& state, Parts& parts);

// The provisioned packages, other accounts' packages and the Store catalogue as JSON.
[[nodiscard]] nlohmann::json apps_json(const Parts& parts);
void apply_apps(const nlohmann::json& state, Parts& parts);

}  // namespace sim

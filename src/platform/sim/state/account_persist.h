#pragma once

#include <nlohmann/json_fwd.hpp>

namespace sim {

struct Parts;

// The accounts table (password digests only), the profiles and the sessions as JSON.
[[nodiscard]] nlohmann::json accounts_json(const Parts& parts);
// Replaces them with what `state` holds and gives the console user's processes that user's
// environment; a part of a wrong form is left as it is.
void apply_accounts(const nlohmann::json& state, Parts& parts);

}  // namespace sim

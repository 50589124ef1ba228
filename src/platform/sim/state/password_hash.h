#pragma once

#include <string>
#include <string_view>

namespace sim {

// The simulated PC keeps passwords as Linux does: a salted yescrypt digest made by crypt(3),
// never the password itself. Every copy of the password made here is wiped.
[[nodiscard]] std::string hash_password(std::string_view password);
[[nodiscard]] bool password_matches(std::string_view password, std::string_view hash);

}  // namespace sim

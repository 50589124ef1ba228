#pragma once

#include <string>
#include <string_view>

namespace sim {

// The simulated PC keeps a salted digest of a password, never the password: yescrypt through
// crypt(3) on Linux, PBKDF2-HMAC-SHA-256 through CNG on Windows. Every copy of the password made
// here is wiped.
[[nodiscard]] std::string hash_password(std::string_view password);
[[nodiscard]] bool password_matches(std::string_view password, std::string_view hash);

}  // namespace sim

#pragma once

#include <string>
#include <string_view>

namespace utils {

// The SHA-256 digest of `data` as 64 lower-case hexadecimal characters.
[[nodiscard]] std::string sha256_hex(std::string_view data);

}  // namespace utils

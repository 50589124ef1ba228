#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf16.h"

namespace utils {

using platform::utf8_to_utf16le;

// Whether the bytes are well-formed UTF-8 (no stray, overlong or surrogate sequence).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The text with every byte outside printable ASCII written as \xNN, for logging bytes of an
// unknown encoding.
[[nodiscard]] std::string escape_non_ascii(std::string_view text);

// Standard Base64 with padding.
[[nodiscard]] std::string base64_encode(const std::vector<std::uint8_t>& bytes);

// The first `count` characters of UTF-8 text (a malformed byte counts as one), never cutting
// a character in two.
[[nodiscard]] std::string utf8_prefix(std::string_view text, std::size_t count);

// The text with ASCII letters in lower case; other bytes stay as they are.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// The text trimmed of blanks, tabs and line ends at both ends.
[[nodiscard]] std::string_view trim(std::string_view text) noexcept;

}  // namespace utils

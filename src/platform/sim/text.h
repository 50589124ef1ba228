#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Windows compares names by folding case; the simulator folds ASCII letters only.
[[nodiscard]] std::string to_lower(std::string_view text);
[[nodiscard]] bool iequals(std::string_view a, std::string_view b) noexcept;
[[nodiscard]] bool istarts_with(std::string_view text, std::string_view prefix) noexcept;
[[nodiscard]] bool iends_with(std::string_view text, std::string_view suffix) noexcept;

[[nodiscard]] std::string_view trim(std::string_view text) noexcept;
[[nodiscard]] std::vector<std::string> split(std::string_view text, char separator);

// Standard Base64 with or without padding; absent for any other character.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);
// UTF-8 of UTF-16LE bytes; unpaired surrogates and an odd last byte become U+FFFD.
[[nodiscard]] std::string utf16le_to_utf8(const std::vector<std::uint8_t>& bytes);

[[nodiscard]] std::string hex_encode(const std::vector<std::uint8_t>& bytes);
// Absent for an odd length or a character that is no hex digit.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

}  // namespace sim

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Decodes the code point of UTF-8 text at `pos` and advances `pos` past it; a malformed
// sequence gives U+FFFD and advances past what was read of it.
[[nodiscard]] char32_t next_code_point(std::string_view text, std::size_t& pos);

// UTF-16LE bytes of UTF-8 text, without a byte-order mark; invalid sequences become U+FFFD.
[[nodiscard]] std::vector<std::uint8_t> utf8_to_utf16le(std::string_view text);

}  // namespace platform

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// The one place where UTF-8 (this program) and UTF-16 (the Windows API) meet.

// Absent when `text` is not valid UTF-8.
[[nodiscard]] std::optional<std::wstring> to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD; the conversion itself cannot fail.
[[nodiscard]] std::string to_utf8(std::wstring_view text);

// The system's text for an error code or HRESULT, without the closing full stop and line
// break; empty when the system has none.
[[nodiscard]] std::string system_text(std::uint32_t code);

// The system's text for an error code, as "[WinError 2] The system cannot find the file
// specified": without the closing full stop and line break.
[[nodiscard]] std::string system_message(std::uint32_t error);

}  // namespace win32

#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace translations {

// Every text key the application uses, grouped by feature, in the order of the data files.
std::span<const std::string_view> text_keys() noexcept;

// Position of `key` in text_keys(), or nothing for a key the application does not use.
std::optional<std::size_t> text_key_index(std::string_view key) noexcept;

// Whether the texts of `language` carry `key`. English and Spanish carry every key; the other
// languages leave out some keys, which then show in English. False for an unknown language.
bool language_holds_key(std::string_view language, std::string_view key) noexcept;

}  // namespace translations

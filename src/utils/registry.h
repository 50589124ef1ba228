#pragma once

#include <optional>
#include <string_view>

#include "platform/registry.h"

namespace utils {

// The stored value, or absent when the key or value is missing, access is refused or the
// registry fails otherwise (logged at debug level only).
[[nodiscard]] std::optional<platform::RegValue> read_registry(platform::Registry& registry,
                                                              platform::Hive hive,
                                                              std::string_view path,
                                                              std::string_view value_name);

// The stored value as T (std::uint32_t for REG_DWORD, std::string for REG_SZ, ...), or
// `fallback` on any failure, a value stored as another kind included.
template <class T>
[[nodiscard]] T read_registry(platform::Registry& registry, platform::Hive hive,
                              std::string_view path, std::string_view value_name, T fallback) {
  if (auto value = read_registry(registry, hive, path, value_name)) {
    if (auto typed = value->as<T>()) return *std::move(typed);
  }
  return fallback;
}

}  // namespace utils

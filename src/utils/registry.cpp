#include "utils/registry.h"

#include "utils/logging.h"

namespace utils {

std::optional<platform::RegValue> read_registry(platform::Registry& registry, platform::Hive hive,
                                                std::string_view path,
                                                std::string_view value_name) {
  auto result = registry.read(hive, path, value_name);
  if (result.ok()) return std::move(result.value);
  get_logger("utils.registry")
      ->debug("Registry read failed: {}\\{}: {}", path, value_name,
              platform::to_string(result.status));
  return std::nullopt;
}

}  // namespace utils

#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system_info.h"

namespace sim {

inline constexpr std::string_view kUserName = "gamer";

// The Windows path of a known folder of the simulated PC.
[[nodiscard]] std::string_view known_folder_path(platform::KnownFolder folder);

// Folders that exist on every simulated PC, and the files System32 is expected to hold.
[[nodiscard]] std::span<const std::string_view> stock_folders();
[[nodiscard]] std::span<const std::string_view> stock_system_files();

// The environment of the signed-in user's processes. Names compare case-insensitively. Not
// synchronised: the machine's own copy is never changed, and each command interpreter
// changes only its own copy.
class Environment {
 public:
  Environment();
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const;
  void set(std::string_view name, std::string value);
  void erase(std::string_view name);

 private:
  std::vector<std::pair<std::string, std::string>> variables_;
};

}  // namespace sim

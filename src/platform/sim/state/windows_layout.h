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
inline constexpr std::string_view kUserProfile = R"(C:\Users\gamer)";

// The Windows path of a known folder of the simulated PC for the user whose profile folder is
// `profile`.
[[nodiscard]] std::string known_folder_path(platform::KnownFolder folder,
                                            std::string_view profile = kUserProfile);

// The folders Windows makes in a new profile, below the profile folder.
[[nodiscard]] std::span<const std::string_view> profile_subfolders();

// Folders that exist on every simulated PC, and the files System32 is expected to hold.
[[nodiscard]] std::span<const std::string_view> stock_folders();
[[nodiscard]] std::span<const std::string_view> stock_system_files();

// The environment of the signed-in user's processes. Names compare case-insensitively. Not
// synchronised: the machine's own copy is never changed, and each command interpreter
// changes only its own copy.
class Environment {
 public:
  // The environment of `user`, whose profile folder is `profile`.
  explicit Environment(std::string_view user = kUserName, std::string_view profile = kUserProfile);
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const;
  void set(std::string_view name, std::string value);
  void erase(std::string_view name);

 private:
  std::vector<std::pair<std::string, std::string>> variables_;
};

}  // namespace sim

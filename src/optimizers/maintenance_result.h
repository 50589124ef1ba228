#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace optimizers {

// The answer of one maintenance operation: success with a message for the user, or failure
// with the failure's text (possibly empty).
struct MaintenanceResult {
  bool success = false;
  std::string message;  // with success
  std::string error;    // without

  [[nodiscard]] static MaintenanceResult ok(std::string message) {
    return {true, std::move(message), {}};
  }
  [[nodiscard]] static MaintenanceResult failed(std::string error) {
    return {false, {}, std::move(error)};
  }

  bool operator==(const MaintenanceResult&) const = default;
};

// {"success": true, "message": ...} or {"success": false, "error": ...}.
void to_json(nlohmann::json& j, const MaintenanceResult& result);

// What emptying a set of folders did.
struct FolderCleanReport {
  int cleaned = 0;                // files deleted and subfolders attempted
  int locations = 0;              // folders that existed
  int removed = 0;                // entries that are gone, subfolders with all they held
  std::vector<std::string> left;  // entries still there afterwards, by full path
};

// A repair tool the maintenance page starts: its command, poll interval and texts.
struct RepairTool;

// The estimated percent, 1 to 95, while a repair tool runs; called on the operation's thread.
using RepairProgressCallback = std::function<void(int percent)>;

}  // namespace optimizers

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace optimizers {

// One process category of the boosters: its label, the line shown under it, the lower-case
// image names it closes and whether it is ticked at start.
struct GameBoosterCategory {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::vector<std::string_view> processes;
  bool default_on = false;
};

// Category id to ticked, in the order the caller gives them.
using BoosterCategoryChoice = std::vector<std::pair<std::string, bool>>;

// A category id to its record, in table order; the records are those of the table.
using GameBoosterCategories = std::vector<std::pair<std::string_view, const GameBoosterCategory*>>;

// A closed program the deactivation starts again.
struct SavedProcess {
  std::string name;  // image name
  std::string path;  // its executable
  double memory_mb = 0;

  bool operator==(const SavedProcess&) const = default;
};

struct BoosterStats {
  double ram_freed = 0;  // MB
  int processes_killed = 0;

  bool operator==(const BoosterStats&) const = default;
};

struct BoostDetail {
  std::string process;
  double memory_freed_mb = 0;
  bool can_restore = false;

  bool operator==(const BoostDetail&) const = default;
};

struct BoostResult {
  bool success = false;
  double ram_freed_mb = 0;
  int processes_killed = 0;
  std::vector<BoostDetail> details;  // left out of a refused activation
  std::optional<std::string> error;  // only when refused
};

struct RestoreDetail {
  std::string process;
  bool restored = false;

  bool operator==(const RestoreDetail&) const = default;
};

struct BoostRestoreResult {
  bool success = false;
  int processes_restored = 0;
  int processes_failed = 0;  // left out of a refused deactivation, like `details`
  std::vector<RestoreDetail> details;
  std::optional<std::string> error;  // only when refused
};

struct CategoryPotential {
  std::string id;
  std::string name;
  double ram_mb = 0;
  int process_count = 0;

  bool operator==(const CategoryPotential&) const = default;
};

struct BoostPotentialStats {
  double total_ram_mb = 0;
  int process_count = 0;                       // process instances
  std::vector<CategoryPotential> by_category;  // categories with a running process, first hit first
};

// (percent 0 to 100, message), called on the caller's thread.
using BoosterProgressCallback = std::function<void(int percent, const std::string& message)>;

// What `_kill_process` answers: whether the processes of the name were closed, and the
// memory they held just before.
struct KillOutcome {
  bool closed = false;
  double memory_mb = 0;
};

void to_json(nlohmann::json& j, const BoostResult& result);
void to_json(nlohmann::json& j, const BoostRestoreResult& result);
void to_json(nlohmann::json& j, const BoostPotentialStats& stats);

}  // namespace optimizers

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimizers/startup_apps.h"

namespace utils {

// One detected issue, as the results list shows it and the engine's scan-driven run applies it.
struct Issue {
  std::string title;        // English
  std::string description;  // English
  std::string severity;     // "critical", "high", "medium" or "low"
  std::string category;     // "quick", "full", "debloat", "timer" or "system"
  bool fixable = true;
  std::string fix_action;  // the engine's fix key; the row's key in selected_issues

  bool operator==(const Issue&) const = default;
};

// The six keys in this order.
void to_json(nlohmann::ordered_json& j, const Issue& issue);
void to_json(nlohmann::json& j, const Issue& issue);

// The issue raised when an option's tweak is not in force.
struct IssueRow {
  std::string_view key;  // the option key, also the issue's fix action
  std::string_view title;
  std::string_view description;
  std::string_view severity;
};

extern const std::array<IssueRow, 18> QUICK_OPTIONS;
extern const std::array<IssueRow, 31> FULL_OPTIONS;
// The last two rows are probed on Windows 11 only.
extern const std::array<IssueRow, 9> DEBLOAT_REVERSIBLE_OPTIONS;

inline constexpr std::string_view kFixInstallTimerPersistence = "install_timer_persistence";
inline constexpr std::string_view kFixFreeMemory = "free_memory";
inline constexpr std::string_view kFixCleanDisk = "clean_disk";
inline constexpr std::string_view kFixCleanTemp = "clean_temp";
inline constexpr std::string_view kFixRemoveBloatware = "remove_bloatware";
inline constexpr std::string_view kStartupFixPrefix = "startup_app_disable:";
// The fix action of a check whose answer could not be read: the prefix and the check's key.
// Such a record is not fixable; it stands for what the check could not see.
inline constexpr std::string_view kFailedCheckPrefix = "scan_failed:";

[[nodiscard]] Issue option_issue(const IssueRow& row, std::string_view category);
// "startup_app_disable:" and the entry's seven fields on one line, every character outside
// ASCII as a \u escape.
[[nodiscard]] Issue startup_issue(const optimizers::StartupApp& app);
[[nodiscard]] Issue timer_issue();
// Above 80 % "High Memory Usage", above 65 % "Moderate Memory Usage", otherwise none.
[[nodiscard]] std::vector<Issue> memory_issues(double percent_used);
// Below 10 % free "Critical Disk Space", below 20 % "Low Disk Space", otherwise none.
[[nodiscard]] std::vector<Issue> disk_issues(double free_share_percent, double free_bytes);
// Above 500 MB "Large Temp Files", otherwise none.
[[nodiscard]] std::vector<Issue> temp_issues(double total_bytes);
// The record of a check that failed: `check_key` names the check, `label` is its English name.
[[nodiscard]] Issue failed_check_issue(std::string_view check_key, std::string_view category,
                                       std::string_view label, std::string_view error);
[[nodiscard]] bool is_failed_check(const Issue& issue);
[[nodiscard]] bool is_startup_issue(const Issue& issue);

}  // namespace utils

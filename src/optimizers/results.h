#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace optimizers {

// Option key to wanted (options record) or in force (switch states).
using SwitchStates = std::map<std::string, bool, std::less<>>;

// A switch page's wanted states; the Full page's record also names its DNS provider.
struct OptionsRecord {
  SwitchStates values;
  std::optional<std::string> network_dns_provider;

  // A key the record lacks counts as not wanted.
  [[nodiscard]] bool wanted(std::string_view key) const {
    const auto it = values.find(key);
    return it != values.end() && it->second;
  }
};

// (label, percent 0 to 100), called on the thread of the run.
using ProgressCallback = std::function<void(const std::string& label, int percent)>;

struct LabelledAction {
  std::string label;
  std::function<bool()> operation;
};

struct DnsBenchmarkEntry {
  std::string provider;
  double latency = 0;

  bool operator==(const DnsBenchmarkEntry&) const = default;
};

struct DnsSelected {
  std::string provider;
  std::string label;
  double latency = 0;

  bool operator==(const DnsSelected&) const = default;
};

struct OptimizationResult {
  bool success = true;
  std::vector<std::string> applied;
  std::vector<std::string> errors;
  std::optional<std::vector<DnsBenchmarkEntry>> dns_benchmark;
  std::optional<DnsSelected> dns_selected;
  std::optional<std::string> message;
};

struct OptimizeAllResult {
  bool success = true;
  std::vector<std::string> applied;
  std::vector<std::string> errors;
  int total_fixed = 0;
  int total_errors = 0;
  // The fix actions that did not take effect: their apply failed, or their elevated changes
  // did not run.
  std::vector<std::string> failed_fixes;
};

void to_json(nlohmann::json& j, const OptimizationResult& result);
void to_json(nlohmann::json& j, const OptimizeAllResult& result);

inline constexpr std::string_view kAdminPrivilegesError =
    "Some registry changes require admin privileges";

}  // namespace optimizers

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/registry.h"

namespace optimizers {

// One program that starts with Windows.
struct StartupApp {
  std::string name;
  std::string path;      // a Run value's command line, or the file in its enabled form
  std::string location;  // "HKCU_Run", "HKLM_Run" or "StartupFolder"
  bool enabled = true;
  std::string recommendation;          // "disable", "keep" or "neutral"
  std::optional<platform::Hive> hive;  // the Run key's root; absent for a Startup-folder file
  std::optional<std::string> key_path;

  bool operator==(const StartupApp&) const = default;
};

// The root's number as the Windows SDK defines it (HKEY_CURRENT_USER 0x80000001, ...).
[[nodiscard]] std::uint32_t predefined_key_value(platform::Hive hive);

// All seven fields in this order, the hive as that number and an absent value as null.
void to_json(nlohmann::ordered_json& j, const StartupApp& app);
void to_json(nlohmann::json& j, const StartupApp& app);
// The record of a fix key's JSON; absent when name, path or location is missing or no text.
[[nodiscard]] std::optional<StartupApp> startup_app_from_json(const nlohmann::ordered_json& j);

struct StartupDisableDetail {
  std::string name;
  bool success = false;
  std::optional<std::string> error;  // the message when it failed
  std::string location;              // which of the entries of that name

  bool operator==(const StartupDisableDetail&) const = default;
};

struct StartupDisableSummary {
  int disabled_count = 0;
  int failed_count = 0;
  std::vector<StartupDisableDetail> details;
};

// (success, message) of switching one entry.
struct StartupSwitchResult {
  bool success = false;
  std::string message;

  bool operator==(const StartupSwitchResult&) const = default;
};

}  // namespace optimizers

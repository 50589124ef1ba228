// The startup-entry manager: the Run keys of both hives and the user's Startup folder, with
// Windows' own approval values, a recommendation each, and switching entries off and on.
#include "optimizers/startup_apps.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "optimizers/optimizer.h"
#include "utils/encoding.h"
#include "utils/json_io.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

using platform::RegStatus;
using platform::RegType;
using platform::RegValue;

constexpr std::string_view kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::string_view kApprovedKey =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr std::string_view kStartupBelowAppData =
    R"(Microsoft\Windows\Start Menu\Programs\Startup)";
constexpr std::string_view kDisabledSuffix = ".disabled";
constexpr std::uint8_t kApprovedEnabled = 2;
constexpr std::uint8_t kApprovedDisabled = 3;
constexpr std::size_t kApprovalSize = 12;

// The timer tool's own launchers, never listed.
constexpr auto kTimerLaunchers = std::to_array<std::string_view>({
    "settimerresolution.lnk",
    "settimerresolution.vbs",
    "torvane_timer.bat",
    "torvane_timer.vbs",
});

struct RunKey {
  platform::Hive hive;
  std::string_view location;
};

constexpr std::array<RunKey, 2> kRunKeys = {{
    {platform::Hive::current_user, "HKCU_Run"},
    {platform::Hive::local_machine, "HKLM_Run"},
}};

void erase_all(std::string& text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) {
    text.erase(at, part.size());
  }
}

bool marks_disabled(const RegValue& value) {
  const auto bytes = value.as<std::vector<std::uint8_t>>();
  return value.type == RegType::binary && bytes && !bytes->empty() &&
         bytes->front() == kApprovedDisabled;
}

// The Run entries and then the folder's, sorted: those recommended "disable" first, then by
// lower-cased name.
std::vector<StartupApp> sorted_entries(std::vector<StartupApp> apps,
                                       std::vector<StartupApp> folder) {
  for (auto& app : folder) apps.push_back(std::move(app));
  std::ranges::stable_sort(apps, [](const StartupApp& a, const StartupApp& b) {
    const bool a_disable = a.recommendation == "disable";
    const bool b_disable = b.recommendation == "disable";
    if (a_disable != b_disable) return a_disable;
    return utils::ascii_lower(a.name) < utils::ascii_lower(b.name);
  });
  return apps;
}

std::optional<std::string> text_of(const RegValue& value) {
  if (value.type != RegType::sz && value.type != RegType::expand_sz) return std::nullopt;
  return value.as<std::string>();
}

}  // namespace

std::uint32_t predefined_key_value(platform::Hive hive) {
  switch (hive) {
    case platform::Hive::classes_root:
      return 0x80000000;
    case platform::Hive::current_user:
      return 0x80000001;
    case platform::Hive::local_machine:
      return 0x80000002;
    case platform::Hive::users:
      break;
  }
  return 0x80000003;
}

void to_json(nlohmann::ordered_json& j, const StartupApp& app) {
  j = nlohmann::ordered_json::object();
  j["name"] = app.name;
  j["path"] = app.path;
  j["location"] = app.location;
  j["enabled"] = app.enabled;
  j["recommendation"] = app.recommendation;
  j["hive"] = app.hive ? nlohmann::ordered_json(predefined_key_value(*app.hive)) : nullptr;
  j["key_path"] = app.key_path ? nlohmann::ordered_json(*app.key_path) : nullptr;
}

void to_json(nlohmann::json& j, const StartupApp& app) {
  nlohmann::ordered_json ordered;
  to_json(ordered, app);
  j = nlohmann::json::parse(ordered.dump());
}

std::optional<StartupApp> startup_app_from_json(const nlohmann::ordered_json& j) {
  auto name = utils::json_string(j, "name");
  auto path = utils::json_string(j, "path");
  auto location = utils::json_string(j, "location");
  if (!name || !path || !location) return std::nullopt;
  StartupApp app;
  app.name = *std::move(name);
  app.path = *std::move(path);
  app.location = *std::move(location);
  app.enabled = utils::json_bool(j, "enabled").value_or(true);
  app.recommendation = utils::json_string(j, "recommendation").value_or("");
  if (const auto hive = utils::json_number(j, "hive")) {
    if (*hive == predefined_key_value(platform::Hive::current_user)) {
      app.hive = platform::Hive::current_user;
    } else if (*hive == predefined_key_value(platform::Hive::local_machine)) {
      app.hive = platform::Hive::local_machine;
    }
  }
  app.key_path = utils::json_string(j, "key_path");
  return app;
}

const std::vector<std::string_view> Torvane::STARTUP_SAFE_TO_DISABLE = {
    "spotify",        "discord",  "steam",      "epicgameslauncher",
    "gog galaxy",     "onedrive", "dropbox",    "googledrive",
    "icloud",         "megasync", "skype",      "teams",
    "zoom",           "slack",    "telegram",   "adobe",
    "creative cloud", "acrobat",  "opera",      "brave",
    "vivaldi",        "firefox",  "itunes",     "apple",
    "quicktime",      "utorrent", "bittorrent", "qbittorrent",
    "ccleaner",       "avast",    "avg",        "mcafee",
    "norton",         "cortana",  "edge",       "msedge",
};

const std::vector<std::string_view> Torvane::STARTUP_KEEP_ENABLED = {
    "nvidia",   "geforce",  "amd",   "radeon",   "intel graphics",
    "realtek",  "audio",    "sound", "security", "defender",
    "firewall", "logitech", "razer", "corsair",  "steelseries",
};

std::string Torvane::_get_startup_recommendation(std::string_view name, std::string_view path) {
  const std::string lower_name = utils::ascii_lower(name);
  const std::string lower_path = utils::ascii_lower(path);
  const auto occurs = [&](std::string_view keyword) {
    return lower_name.find(keyword) != std::string::npos ||
           lower_path.find(keyword) != std::string::npos;
  };
  if (std::ranges::any_of(STARTUP_SAFE_TO_DISABLE, occurs)) return "disable";
  if (std::ranges::any_of(STARTUP_KEEP_ENABLED, occurs)) return "keep";
  return "neutral";
}

std::vector<StartupApp> Torvane::_startup_registry_entries() {
  auto& registry = windows_.registry();
  // One set for both hives: a name switched off in either marks it off in both.
  std::set<std::string> disabled;
  for (const auto& run : kRunKeys) {
    const auto approvals = registry.values(run.hive, kApprovedKey);
    if (!approvals.ok()) continue;
    for (const auto& value : approvals.value) {
      if (marks_disabled(value.value)) disabled.insert(utils::ascii_lower(value.name));
    }
  }
  std::vector<StartupApp> apps;
  for (const auto& run : kRunKeys) {
    const auto values = registry.values(run.hive, kRunKey);
    if (!values.ok()) continue;
    for (const auto& value : values.value) {
      // A Run value that holds no text starts nothing Windows could show; it is not listed.
      const auto command = text_of(value.value);
      if (!command) continue;
      apps.push_back({value.name, *command, std::string(run.location),
                      !disabled.contains(utils::ascii_lower(value.name)),
                      _get_startup_recommendation(value.name, *command), run.hive,
                      std::string(kRunKey)});
    }
  }
  return apps;
}

std::optional<std::vector<StartupApp>> Torvane::_startup_folder_entries() {
  std::vector<StartupApp> apps;
  const auto app_data = windows_.system().environment("APPDATA");
  if (!app_data || app_data->empty()) return apps;
  const std::string folder = fmt::format("{}\\{}", *app_data, kStartupBelowAppData);
  auto& files = windows_.files();
  const auto entries = files.list_directory(folder);
  if (!entries) {
    if (!files.is_directory(folder)) return apps;
    logger()->warn("Could not list the Startup folder {}", folder);
    return std::nullopt;
  }
  for (const auto& entry : *entries) {
    const std::string full = fmt::format("{}\\{}", folder, entry.name);
    if (entry.kind == platform::EntryKind::directory || !files.is_file(full)) continue;
    if (std::ranges::find(kTimerLaunchers, utils::ascii_lower(entry.name)) != kTimerLaunchers.end())
      continue;
    const bool disabled = entry.name.ends_with(kDisabledSuffix);
    std::string file_name = entry.name;
    std::string path = full;
    if (disabled) {
      file_name.resize(file_name.size() - kDisabledSuffix.size());
      path.resize(path.size() - kDisabledSuffix.size());
    }
    std::string name = file_name;
    erase_all(name, ".lnk");
    erase_all(name, ".url");
    apps.push_back({name, path, "StartupFolder", !disabled,
                    _get_startup_recommendation(file_name, path), std::nullopt, std::nullopt});
  }
  return apps;
}

std::vector<StartupApp> Torvane::get_startup_apps() {
  auto folder = _startup_folder_entries();
  return sorted_entries(_startup_registry_entries(), folder.value_or(std::vector<StartupApp>{}));
}

std::optional<std::vector<StartupApp>> Torvane::read_startup_apps() {
  auto folder = _startup_folder_entries();
  if (!folder) return std::nullopt;
  return sorted_entries(_startup_registry_entries(), std::move(*folder));
}

StartupSwitchResult Torvane::_switch_startup_file(const StartupApp& app_info, bool enabled) {
  const std::string disabled_path = app_info.path + std::string(kDisabledSuffix);
  const std::string& from = enabled ? disabled_path : app_info.path;
  const std::string& to = enabled ? app_info.path : disabled_path;
  auto& files = windows_.files();
  if (!files.is_file(from)) return {false, "File not found"};
  if (!files.rename(from, to)) {
    const std::string error = fmt::format("could not rename {} to {}", from, to);
    logger()->error("Error setting startup app {}: {}", app_info.name, error);
    return {false, error};
  }
  return {true, fmt::format("{} {}", enabled ? "Enabled" : "Disabled", app_info.name)};
}

StartupSwitchResult Torvane::_switch_startup_value(const StartupApp& app_info, bool enabled) {
  const auto hive = app_info.location.find("HKCU") != std::string::npos
                        ? platform::Hive::current_user
                        : platform::Hive::local_machine;
  std::vector<std::uint8_t> approval(kApprovalSize, 0);
  approval[0] = enabled ? kApprovedEnabled : kApprovedDisabled;
  const RegStatus status = windows_.registry().write_existing(hive, kApprovedKey, app_info.name,
                                                              RegValue::binary(approval));
  if (status == RegStatus::access_denied)
    return {false, "Permission denied - run as administrator"};
  if (status != RegStatus::ok) return {false, std::string(platform::to_string(status))};
  const std::string_view action = enabled ? "Enabled" : "Disabled";
  logger()->info("{} startup app: {}", action, app_info.name);
  return {true, fmt::format("{} {}", action, app_info.name)};
}

StartupSwitchResult Torvane::set_startup_app_enabled(const StartupApp& app_info, bool enabled) {
  try {
    if (app_info.location == "StartupFolder") return _switch_startup_file(app_info, enabled);
    return _switch_startup_value(app_info, enabled);
  } catch (const std::exception& e) {
    logger()->error("Error setting startup app {}: {}", app_info.name, e.what());
    return {false, e.what()};
  }
}

StartupDisableSummary Torvane::disable_recommended_startup_apps() {
  StartupDisableSummary summary;
  for (const auto& app : get_startup_apps()) {
    if (!app.enabled || app.recommendation != "disable") continue;
    auto [success, message] = set_startup_app_enabled(app, false);
    if (success) {
      ++summary.disabled_count;
      summary.details.push_back({app.name, true, std::nullopt, app.location});
    } else {
      ++summary.failed_count;
      summary.details.push_back({app.name, false, std::move(message), app.location});
    }
  }
  logger()->info("Disabled {} startup apps, {} failed", summary.disabled_count,
                 summary.failed_count);
  return summary;
}

}  // namespace optimizers

// Temporary files, shader and launcher caches, the Windows Update download cache, the network
// reset, the repair tools with their estimated progress, and the small fixes a scan proposes.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "optimizers/optimizer.h"
#include "utils/logging.h"

namespace optimizers {

using namespace std::chrono_literals;

// The estimate grows one point per poll of a repair tool and stops below the finish.
constexpr int kMostEstimated = 95;
// cmd exits with this when Windows refuses to start a program that needs elevation.
constexpr std::uint32_t kErrorElevationRequired = 740;
// Far beyond the hour a DISM repair may take: a tool still running then hangs, and is ended.
constexpr std::chrono::hours kRepairTimeout{3};
constexpr std::uint32_t kEndedExitCode = 1;

struct RepairTool {
  std::string_view name;
  std::vector<std::string> args;
  std::chrono::seconds interval;
  std::string_view first_log;
  std::string_view success_message;  // exit code 0
  std::string_view details_message;  // any other exit code
  std::string_view exit_log;         // followed by the exit code
  std::string_view failure_log;      // "{}" is the failure's text
  std::string_view refusal;          // the tool's own words when run without the rights it needs
};

namespace {

const RepairTool kSfcScan{
    "SFC scan",
    {"cmd.exe", "/c", "sfc", "/scannow"},
    2s,
    "Running SFC scan... (this may take 10-30 minutes)",
    "SFC scan completed. No integrity violations found.",
    "SFC scan completed. Check CBS.log for details.",
    "SFC scan completed with return code ",
    "SFC scan failed: {}",
    "You must be an administrator running a console session in order to use the sfc utility.",
};

const RepairTool kDismRepair{
    "DISM RestoreHealth",
    {"cmd.exe", "/c", "DISM", "/Online", "/Cleanup-Image", "/RestoreHealth"},
    3s,
    "Running DISM RestoreHealth... (this may take 15-60 minutes)",
    "Windows image health restored successfully.",
    "DISM repair completed. Check DISM.log for details.",
    "DISM RestoreHealth completed with return code ",
    "DISM repair failed: {}",
    "Elevated permissions are required to run DISM. Use an elevated command prompt to complete "
    "these tasks.",
};

const RepairTool kDismCleanup{
    "DISM Component Cleanup",
    {"cmd.exe", "/c", "DISM", "/Online", "/Cleanup-Image", "/StartComponentCleanup"},
    2s,
    "Running DISM Component Cleanup... (this may take 5-30 minutes)",
    "Obsolete components removed successfully.",
    "DISM cleanup completed. Check DISM.log for details.",
    "DISM Component Cleanup completed with return code ",
    "DISM cleanup failed: {}",
    "Elevated permissions are required to run DISM. Use an elevated command prompt to complete "
    "these tasks.",
};

constexpr std::string_view kWindowsTemp = R"(C:\Windows\Temp)";
constexpr std::string_view kUpdateDownloads = R"(C:\Windows\SoftwareDistribution\Download)";
constexpr std::string_view kUpdateService = "wuauserv";
constexpr auto kServiceTimeout = 10s;
constexpr auto kNetworkTimeout = 30s;
constexpr int kNetworkStepsNeeded = 4;

constexpr auto kShaderCaches = std::to_array<std::string_view>({
    R"(NVIDIA\GLCache)",
    R"(NVIDIA\DXCache)",
    R"(AMD\DxCache)",
    R"(AMD\GLCache)",
    R"(Intel\ShaderCache)",
    "D3DSCache",
});

struct LauncherCache {
  std::string_view launcher;
  std::string_view base;  // environment variable
  std::string_view folder;
};

constexpr auto kLauncherCaches = std::to_array<LauncherCache>({
    {"Steam", "LOCALAPPDATA", R"(Steam\htmlcache)"},
    {"Steam", "APPDATA", R"(Steam\htmlcache)"},
    {"Epic Games Launcher", "LOCALAPPDATA", R"(EpicGamesLauncher\Saved\webcache)"},
    {"Epic Games Launcher", "LOCALAPPDATA", R"(EpicGamesLauncher\Saved\Logs)"},
    {"Origin", "APPDATA", R"(Origin\Cache)"},
    {"Origin", "PROGRAMDATA", R"(Origin\Cache)"},
    {"Origin", "LOCALAPPDATA", R"(Origin\Cache)"},
    {"Battle.net", "APPDATA", R"(Battle.net\Cache)"},
    {"Battle.net", "PROGRAMDATA", R"(Blizzard Entertainment\Battle.net\Cache)"},
    {"GOG Galaxy", "PROGRAMDATA", R"(GOG.com\Galaxy\webcache)"},
    {"GOG Galaxy", "LOCALAPPDATA", R"(GOG.com\Galaxy\webcache)"},
    {"Ubisoft", "LOCALAPPDATA", R"(Ubisoft Game Launcher\cache)"},
});

const auto kNetworkReset = std::to_array<std::vector<std::string>>({
    {"ipconfig", "/flushdns"},
    {"ipconfig", "/release"},
    {"ipconfig", "/renew"},
    {"netsh", "winsock", "reset"},
    {"netsh", "int", "ip", "reset"},
});

std::string joined(std::string base, std::string_view folder) {
  if (!base.empty() && base.back() != '\\') base.push_back('\\');
  return base.append(folder);
}

// The same folder however it is spelt: letter case and a closing backslash do not count.
std::string folder_key(std::string_view path) {
  std::string key(path);
  while (key.size() > 3 && key.back() == '\\') key.pop_back();
  std::ranges::transform(key, key.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

std::string command_text(const std::vector<std::string>& args) {
  return fmt::format("{}", fmt::join(args, " "));
}

}  // namespace

void to_json(nlohmann::json& j, const MaintenanceResult& result) {
  j = {{"success", result.success}};
  if (result.success) {
    j["message"] = result.message;
  } else {
    j["error"] = result.error;
  }
}

std::vector<std::string> Torvane::_temp_file_locations() {
  auto& system = windows_.system();
  std::vector<std::string> candidates;
  for (const char* variable : {"TEMP", "TMP"}) {
    if (auto value = system.environment(variable); value && !value->empty()) {
      candidates.push_back(*std::move(value));
    }
  }
  if (auto local = system.environment("LOCALAPPDATA"); local && !local->empty()) {
    candidates.push_back(joined(*std::move(local), "Temp"));
  }
  candidates.emplace_back(kWindowsTemp);
  // TEMP and TMP usually name one folder: it is emptied once.
  std::vector<std::string> locations;
  std::vector<std::string> seen;
  for (auto& candidate : candidates) {
    const std::string key = folder_key(candidate);
    if (std::ranges::find(seen, key) != seen.end()) continue;
    seen.push_back(key);
    locations.push_back(std::move(candidate));
  }
  return locations;
}

std::vector<std::string> Torvane::_shader_cache_locations() {
  const auto local = windows_.system().environment("LOCALAPPDATA");
  std::vector<std::string> locations;
  if (!local || local->empty()) return locations;
  for (const auto folder : kShaderCaches) locations.push_back(joined(*local, folder));
  return locations;
}

std::vector<std::string> Torvane::_game_launcher_cache_locations() {
  std::vector<std::string> locations;
  for (const auto& cache : kLauncherCaches) {
    const auto base = windows_.system().environment(cache.base);
    if (base && !base->empty()) locations.push_back(joined(*base, cache.folder));
  }
  return locations;
}

FolderCleanReport Torvane::_empty_folders(const std::vector<std::string>& folders) {
  auto& files = windows_.files();
  FolderCleanReport report;
  for (const auto& folder : folders) {
    if (!files.is_directory(folder)) continue;
    ++report.locations;
    const auto entries = files.list_directory(folder);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      std::string path = joined(folder, entry.name);
      bool gone = false;
      switch (entry.kind) {
        case platform::EntryKind::file:
          gone = files.remove_file(path);
          report.cleaned += gone ? 1 : 0;
          break;
        case platform::EntryKind::link:
          gone = files.remove_tree(path);  // the link alone, never its target
          report.cleaned += gone ? 1 : 0;
          break;
        case platform::EntryKind::directory:
          gone = files.remove_tree(path);
          ++report.cleaned;  // attempted, even when part of it stayed
          break;
      }
      if (gone) {
        ++report.removed;
      } else {
        report.left.push_back(std::move(path));
      }
    }
  }
  return report;
}

bool Torvane::_clean_temp_files() {
  const int cleaned = _empty_folders(_temp_file_locations()).cleaned;
  logger()->info("Cleaned {} temp files/folders", cleaned);
  return true;
}

MaintenanceResult Torvane::clean_temp_files() {
  logger()->info("Running clean_temp_files maintenance action");
  try {
    (void)_clean_temp_files();
    return MaintenanceResult::ok("Temporary files cleaned successfully");
  } catch (const std::exception& e) {
    logger()->error("clean_temp_files failed: {}", e.what());
    return MaintenanceResult::failed(e.what());
  }
}

FolderCleanReport Torvane::clear_shader_cache() {
  FolderCleanReport report = _empty_folders(_shader_cache_locations());
  logger()->info("Cleaned {} shader cache files/folders from {} locations", report.cleaned,
                 report.locations);
  if (!report.left.empty()) {
    logger()->warn("{} shader cache entries could not be deleted", report.left.size());
  }
  return report;
}

bool Torvane::_clear_shader_cache() {
  const FolderCleanReport report = clear_shader_cache();
  return report.left.empty() || report.removed > 0;
}

bool Torvane::_clear_game_launchers_cache() {
  const FolderCleanReport report = _empty_folders(_game_launcher_cache_locations());
  logger()->info("Cleaned {} game launcher cache files/folders from {} locations", report.cleaned,
                 report.locations);
  return true;
}

std::pair<bool, std::string> Torvane::_clean_windows_update_cache() {
  auto& processes = windows_.processes();
  const std::string service(kUpdateService);
  std::string failure;
  const auto stop = processes.run({"sc", "stop", service}, kServiceTimeout);
  if (!stop) {
    failure = stop.message;
  } else if (windows_.files().is_directory(kUpdateDownloads)) {
    if (windows_.files().list_directory(kUpdateDownloads)) {
      (void)_empty_folders({std::string(kUpdateDownloads)});
    } else {
      failure = fmt::format("Could not list {}", kUpdateDownloads);
    }
  }
  // The service is started again whatever happened before, so a failed clean never leaves
  // Windows Update stopped.
  const auto start = processes.run({"sc", "start", service}, kServiceTimeout);
  if (failure.empty() && !start) failure = start.message;
  if (!failure.empty()) {
    logger()->error("Windows Update cache clean failed: {}", failure);
    return {false, failure};
  }
  logger()->info("Windows Update cache cleaned");
  return {true, {}};
}

MaintenanceResult Torvane::clean_update_cache() {
  logger()->info("Running clean_update_cache maintenance action");
  try {
    auto [cleaned, failure] = _clean_windows_update_cache();
    if (cleaned) return MaintenanceResult::ok("Windows Update cache cleaned successfully");
    logger()->error("clean_update_cache failed: {}", failure);
    return MaintenanceResult::failed(std::move(failure));
  } catch (const std::exception& e) {
    logger()->error("clean_update_cache failed: {}", e.what());
    return MaintenanceResult::failed(e.what());
  }
}

bool Torvane::_reset_network() {
  try {
    int succeeded = 0;
    for (const auto& args : kNetworkReset) {
      const auto outcome = windows_.processes().run(args, kNetworkTimeout);
      if (!outcome) {
        logger()->error("Network reset command error: {} - {}", command_text(args),
                        outcome.message);
      } else if (outcome.output->exit_code == 0) {
        ++succeeded;
        logger()->info("Network reset command succeeded: {}", command_text(args));
      } else {
        logger()->warn("Network reset command failed: {}", command_text(args));
      }
    }
    logger()->info("Network reset: {}/{} commands succeeded", succeeded, kNetworkReset.size());
    return succeeded >= kNetworkStepsNeeded;
  } catch (const std::exception& e) {
    logger()->error("Network reset failed: {}", e.what());
    return false;
  }
}

MaintenanceResult Torvane::_run_repair_tool(const RepairTool& tool,
                                            const RepairProgressCallback& progress_callback) {
  logger()->info("{}", tool.first_log);
  try {
    const auto child = windows_.processes().start(tool.args);
    if (!child) {
      const std::string error = fmt::format("could not start {}", command_text(tool.args));
      logger()->error(fmt::runtime(tool.failure_log), error);
      return MaintenanceResult::failed(error);
    }
    auto& clock = windows_.clock();
    const auto deadline = clock.now() + kRepairTimeout;
    int estimate = 0;
    std::optional<std::uint32_t> code;
    while (!(code = child->poll())) {
      if (clock.now() >= deadline) return _end_hung_repair_tool(tool, *child);
      windows_.sleeper().sleep_for(tool.interval);
      estimate = std::min(estimate + 1, kMostEstimated);
      if (progress_callback) progress_callback(estimate);
    }
    logger()->info("{}{}", tool.exit_log, *code);
    if (*code == 0) return MaintenanceResult::ok(std::string(tool.success_message));
    // A tool that Windows refused, or that ended with an error, did not do its work.
    const bool refused = *code == kErrorElevationRequired || !_is_admin();
    return MaintenanceResult::failed(std::string(refused ? tool.refusal : tool.details_message));
  } catch (const std::exception& e) {
    logger()->error(fmt::runtime(tool.failure_log), e.what());
    return MaintenanceResult::failed(e.what());
  }
}

MaintenanceResult Torvane::_end_hung_repair_tool(const RepairTool& tool,
                                                 platform::ChildProcess& child) {
  const auto hours = kRepairTimeout.count();
  logger()->error("{} did not finish within {} hours; ending it and the processes it started",
                  tool.name, hours);
  if (child.terminate_tree(kEndedExitCode)) {
    return MaintenanceResult::failed(
        fmt::format("{} did not finish within {} hours and was stopped", tool.name, hours));
  }
  logger()->error("{} could not be ended", tool.name);
  return MaintenanceResult::failed(
      fmt::format("{} did not finish within {} hours and could not be stopped", tool.name, hours));
}

MaintenanceResult Torvane::run_sfc_scan(const RepairProgressCallback& progress_callback) {
  return _run_repair_tool(kSfcScan, progress_callback);
}

MaintenanceResult Torvane::run_dism_repair(const RepairProgressCallback& progress_callback) {
  return _run_repair_tool(kDismRepair, progress_callback);
}

MaintenanceResult Torvane::run_dism_cleanup(const RepairProgressCallback& progress_callback) {
  return _run_repair_tool(kDismCleanup, progress_callback);
}

bool Torvane::_clean_disk() {
  // Started and left to the user; the handle is dropped, not the program.
  if (windows_.processes().start({"cleanmgr", "/d", "C:"})) return true;
  logger()->error("Disk cleanup failed: {}", "cleanmgr could not be started");
  return false;
}

bool Torvane::_free_memory() {
  if (windows_.processes().trim_own_working_set()) return true;
  logger()->debug("Memory free failed: {}", "SetProcessWorkingSetSize could not be reached");
  return false;
}

bool Torvane::_install_timer_persistence() {
  if (_timer_resolver == nullptr) {
    logger()->warn("TimerResolution not available");
    return false;
  }
  constexpr double kBestMs = 0.5;
  try {
    // The run's timer step sets kGlobalTimerValue, in the run's elevated batch when refused.
    const auto [ok, message] = _timer_resolver->install_with_persistence(kBestMs, false);
    if (!ok) {
      logger()->warn("Timer persistence failed: {}", message);
      return false;
    }
    logger()->info("Timer persistence installed at {}ms: {}", kBestMs, message);
    if (message.find("registry key failed") != std::string::npos) {
      logger()->warn(
          "GlobalTimerResolutionRequests registry key could not be set (requires admin)");
    }
    return true;
  } catch (const std::exception& e) {
    logger()->error("Timer persistence install failed: {}", e.what());
    return false;
  }
}

bool Torvane::_enable_global_timer_requests() {
  if (_read_dword(HKLM, kGlobalTimerKey, kGlobalTimerValue, 0) == 1) return true;
  return _write_registry(HKLM, kGlobalTimerKey, kGlobalTimerValue, std::int64_t{1},
                         platform::RegType::dword);
}

bool Torvane::_apply_timer_resolution() {
  if (_timer_resolver == nullptr) {
    logger()->warn("TimerResolution not available");
    return false;
  }
  return _timer_resolver->set_timer_resolution(0.5, true, false);
}

}  // namespace optimizers

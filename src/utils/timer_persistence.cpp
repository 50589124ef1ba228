// The timer tool's persistence at logon: the script, its Startup-folder launcher, the files and
// task of earlier layouts, and their removal.
#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "utils/encoding.h"
#include "utils/numbers.h"
#include "utils/timer_resolution.h"
#include "utils/timer_scripts.h"

namespace utils {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTaskName = "Torvane_TimerResolution";
constexpr auto kSchtasksTimeout = 10s;
constexpr auto kProcessEndWait = 5s;
constexpr auto kProcessPoll = 100ms;
constexpr std::uint32_t kEndedExitCode = 1;

// Adds a backslash only where one is lacking: "C:\a" and "C:\a\" both give "C:\a\b" for "b". An
// empty folder gives the bare name, which is a relative path.
std::string joined_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\') path.push_back('\\');
  return path + std::string(name);
}

bool is_powershell(std::string_view image) {
  const std::string name = ascii_lower(image);
  return name == "powershell.exe" || name == "pwsh.exe";
}

// Whether an argument names `path`; Windows paths compare without regard to case.
bool names_path(const std::vector<std::string>& args, std::string_view path) {
  // The whole argument has to match, not a part of it. Blanks around it and then one enclosing
  // pair of double quotes are dropped first, as a command line may carry the path either way.
  const std::string wanted = ascii_lower(path);
  return std::ranges::any_of(args, [&](const std::string& arg) {
    std::string_view text = trim(arg);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    return ascii_lower(text) == wanted;
  });
}

}  // namespace

// Works the paths out afresh from the environment at each call and touches no file. APPDATA is
// required because the Startup folder lies below it, while the program's own folder falls back
// from LOCALAPPDATA to the user's profile. With LOCALAPPDATA as "C:\L" the script is
// "C:\L\Torvane\SetTimerResolution.ps1".
std::optional<PersistencePaths> TimerResolution::_get_persistence_paths() {
  auto& system = windows_.system();
  const auto appdata = system.environment("APPDATA");
  if (!appdata || appdata->empty()) return std::nullopt;
  std::string local = system.environment("LOCALAPPDATA").value_or("");
  if (local.empty()) {
    local = system.environment("USERPROFILE")
                .value_or(system.known_folder(platform::KnownFolder::user_profile).value_or(""));
  }
  const std::string dir = joined_path(local, "Torvane");
  const std::string startup =
      joined_path(*appdata, R"(Microsoft\Windows\Start Menu\Programs\Startup)");
  return PersistencePaths{.dir = dir,
                          .ps1 = joined_path(dir, "SetTimerResolution.ps1"),
                          .startup_vbs_launcher = joined_path(startup, "Torvane_Timer.vbs"),
                          .startup_bat = joined_path(startup, "Torvane_Timer.bat"),
                          .vbs = joined_path(dir, "SetTimerResolution.vbs"),
                          .startup_vbs = joined_path(startup, "SetTimerResolution.vbs"),
                          .startup_lnk = joined_path(startup, "SetTimerResolution.lnk"),
                          .log = joined_path(dir, "timer_resolution.log")};
}

// Success means that script and launcher were written. A failed registry step only changes the
// message, and the result of the request for the current session is ignored. That request starts
// no monitor, and it stops one that is running.
PersistenceOutcome TimerResolution::install_with_persistence(double resolution_ms,
                                                             bool set_registry_key) {
  try {
    // Without `set_registry_key` the right-hand side is not evaluated, so no elevation prompt can
    // appear and the step counts as done.
    const bool registry_set = !set_registry_key || _set_global_timer_resolution_registry();
    if (!_create_persistence_script(resolution_ms)) {
      return {false, "Could not create startup launcher"};
    }
    (void)set_timer_resolution(resolution_ms, false);
    if (registry_set) {
      return {true, fmt::format("Persistence installed ({}ms on startup)",
                                shortest_decimal(resolution_ms))};
    }
    return {true, "Persistence installed but registry key failed (run as admin)"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Installation failed: {}", e.what())};
  }
}

// The script is written before the launcher that points to it, so a failed script write creates no
// launcher. Failed writes return false, while a missing APPDATA or folder throws;
// install_with_persistence turns both into a failed outcome.
bool TimerResolution::_create_persistence_script(double resolution_ms) {
  const auto paths = _get_persistence_paths();
  if (!paths) throw std::runtime_error("the APPDATA environment variable is not set");
  auto& files = windows_.files();
  if (!files.create_directories(paths->dir)) {
    throw std::runtime_error(fmt::format("could not create the folder {}", paths->dir));
  }
  if (!files.write_file(paths->ps1, persistence_script(resolution_ms, paths->log))) {
    logger_->warn("Failed to create persistence scripts: could not write {}", paths->ps1);
    return false;
  }
  if (!_create_startup_vbs_launcher(paths->ps1)) {
    logger_->warn("Failed to create startup vbs launcher");
    return false;
  }
  // Older autostart entries are cleared only now that the new launcher exists, so a failure above
  // leaves them in place. Their removal is a best effort and does not change the result.
  logger_->info("Persistence: startup vbs launcher created for {}ms",
                shortest_decimal(resolution_ms));
  (void)_remove_startup_bat();
  (void)_delete_orphaned_scheduled_task();
  return true;
}

bool TimerResolution::_create_startup_vbs_launcher(const std::string& ps1_path) {
  const auto paths = _get_persistence_paths();
  if (!paths) {
    logger_->warn("Failed to create startup vbs launcher: the APPDATA variable is not set");
    return false;
  }
  const std::string& launcher = paths->startup_vbs_launcher;
  // Cuts at the last backslash, the one joined_path put before the file name, which leaves the
  // Startup folder itself.
  const std::string folder = launcher.substr(0, launcher.rfind('\\'));
  if (!windows_.files().create_directories(folder) ||
      !windows_.files().write_file(launcher, startup_launcher(ps1_path))) {
    logger_->warn("Failed to create startup vbs launcher: could not write {}", launcher);
    return false;
  }
  logger_->info("Startup vbs launcher created: {}", launcher);
  return true;
}

// Any one of the four Startup files is enough, those of earlier layouts included. Neither the
// script they would start nor the scheduled task is looked at.
bool TimerResolution::has_startup_shortcut() {
  const auto paths = _get_persistence_paths();
  if (!paths) {
    logger_->warn("Timer persistence check: the APPDATA variable is not set");
    return false;
  }
  auto& files = windows_.files();
  return std::ranges::any_of(std::array{paths->startup_vbs_launcher, paths->startup_bat,
                                        paths->startup_vbs, paths->startup_lnk},
                             [&](const std::string& path) { return files.is_file(path); });
}

PersistenceOutcome TimerResolution::remove_persistence() {
  try {
    // The monitor has to end before the resolution is restored, or it would see the restored value
    // as a drift and ask for its target again. The restore itself runs even when some removals
    // failed.
    stop_monitoring();
    const std::vector<std::string> failed = _remove_persistence();
    (void)restore_timer_resolution();
    if (!failed.empty()) {
      return {false, fmt::format("Could not remove: {}", fmt::join(failed, ", "))};
    }
    return {true, "Persistence removed and defaults restored"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Failed to remove persistence: {}", e.what())};
  }
}

// Collects what could not be removed instead of stopping at the first failure, so one locked file
// does not keep the rest in place. An exception does skip the remaining steps, and its text joins
// the list.
std::vector<std::string> TimerResolution::_remove_persistence() {
  std::vector<std::string> failed;
  const auto add = [&failed](std::vector<std::string> more) {
    failed.insert(failed.end(), more.begin(), more.end());
  };
  try {
    logger_->info("Removing timer resolution persistence...");
    const auto paths = _get_persistence_paths();
    if (!paths) throw std::runtime_error("the APPDATA environment variable is not set");
    // The running script is ended before its files are deleted. One that outlives the wait is
    // listed as a failure, and the removal goes on.
    add(_stop_related_processes());
    add(_remove_startup_vbs_launcher());
    add(_remove_startup_bat());
    add(_remove_legacy_persistence());
    // A task that does not exist counts as removed, so the name is listed only when the deletion
    // itself failed.
    if (!_delete_orphaned_scheduled_task()) failed.emplace_back(kTaskName);
    if (!_delete_global_timer_resolution_registry()) {
      failed.emplace_back("GlobalTimerResolutionRequests (requires admin)");
    }
    add(remove_files({paths->ps1}, "Removed: {}", "Could not remove {}"));
    auto& files = windows_.files();
    // The log and the folder are extras: failing to remove them is not reported. The log goes
    // first because the folder is removed only when empty, so foreign files in it survive.
    if (files.is_file(paths->log)) (void)files.remove_file(paths->log);
    if (files.is_directory(paths->dir) && files.remove_empty_directory(paths->dir)) {
      logger_->info("Removed empty directory: {}", paths->dir);
    }
  } catch (const std::exception& e) {
    logger_->warn("Error removing persistence: {}", e.what());
    failed.emplace_back(e.what());
  }
  return failed;
}

// Paths that are not files are skipped silently, which makes a repeated removal succeed. The
// result holds just the files that exist and could not be deleted.
std::vector<std::string> TimerResolution::remove_files(const std::vector<std::string>& paths,
                                                       const std::string& removed_format,
                                                       const std::string& failed_format) {
  std::vector<std::string> failed;
  auto& files = windows_.files();
  for (const std::string& path : paths) {
    if (!files.is_file(path)) continue;
    if (files.remove_file(path)) {
      // fmt::runtime gives up the compile-time check, so a format passed in may hold at most one
      // placeholder, filled with the path.
      logger_->info(fmt::runtime(removed_format), path);
    } else {
      logger_->warn(fmt::runtime(failed_format), path);
      failed.push_back(path);
    }
  }
  return failed;
}

std::vector<std::string> TimerResolution::_remove_startup_vbs_launcher() {
  const auto paths = _get_persistence_paths();
  // An empty result here means that no path could be formed, not that a file was removed.
  // _remove_persistence has already checked for APPDATA before it calls this.
  if (!paths) return {};
  return remove_files({paths->startup_vbs_launcher}, "Removed startup vbs launcher: {}",
                      "Could not remove startup vbs launcher: {}");
}

std::vector<std::string> TimerResolution::_remove_startup_bat() {
  const auto paths = _get_persistence_paths();
  if (!paths) return {};
  return remove_files({paths->startup_bat}, "Removed legacy startup bat: {}",
                      "Could not remove startup bat: {}");
}

std::vector<std::string> TimerResolution::_remove_legacy_persistence() {
  const auto paths = _get_persistence_paths();
  if (!paths) return {};
  // The last of the three lies in the program's own folder, so has_startup_shortcut does not count
  // it.
  return remove_files({paths->startup_vbs, paths->startup_lnk, paths->vbs},
                      "Removed legacy file: {}", "Could not remove {}");
}

// Two tests pick the process: a PowerShell image name, then the script's path among its arguments.
// Other PowerShell sessions therefore keep running, and so does one whose command line cannot be
// read, without being reported.
std::vector<std::string> TimerResolution::_stop_related_processes() {
  const auto paths = _get_persistence_paths();
  if (!paths) return {};
  auto& processes = windows_.processes();
  const auto running = processes.list_processes();
  if (!running) {
    logger_->warn("Error stopping processes: the process list cannot be read");
    // Counts as a failure, because a running script cannot be ruled out without the list.
    return {"the running persistence script (process list unreadable)"};
  }
  std::vector<std::string> failed;
  for (const platform::ProcessEntry& entry : *running) {
    if (!is_powershell(entry.name)) continue;
    const auto args = processes.process_command_line(entry.pid);
    if (!args || !names_path(*args, paths->ps1)) continue;
    logger_->info("Terminating PowerShell (PID: {})", entry.pid);
    (void)processes.terminate(entry.pid, kEndedExitCode);
    // The result of the termination is not used; what counts is whether the process is gone. Each
    // process gets its own 5 s, looked at every 100 ms, so several stuck ones add up.
    const auto deadline = windows_.clock().now() + kProcessEndWait;
    while (processes.is_running(entry.pid) && windows_.clock().now() < deadline) {
      wait_for(kProcessPoll);
    }
    // Asked once more because the loop also ends at the deadline, and the process may have gone
    // during the last pause.
    if (processes.is_running(entry.pid)) {
      logger_->warn("PowerShell (PID: {}) did not end", entry.pid);
      failed.push_back(fmt::format("the persistence script's PowerShell (PID {})", entry.pid));
    }
  }
  return failed;
}

// True means that there is nothing left to report, not that a task was deleted. A query that could
// not be run also gives true, whereas a deletion that could not be run gives false.
bool TimerResolution::_delete_orphaned_scheduled_task() {
  auto& processes = windows_.processes();
  const auto query = processes.run({"schtasks", "/Query", "/TN", kTaskName}, kSchtasksTimeout);
  if (!query) {
    logger_->debug("Scheduled task cleanup: {}", query.message);
    return true;
  }
  // A failing query is taken to mean that no task of this name exists.
  if (query.output->exit_code != 0) return true;
  // /F suppresses the confirmation question, which would otherwise leave schtasks waiting for an
  // answer until the time-out.
  const auto removal =
      processes.run({"schtasks", "/Delete", "/TN", kTaskName, "/F"}, kSchtasksTimeout);
  if (!removal) {
    logger_->debug("Scheduled task cleanup: {}", removal.message);
    return false;
  }
  if (removal.output->exit_code == 0) {
    logger_->info("Deleted orphaned scheduled task '{}'", kTaskName);
    return true;
  }
  logger_->warn("Could not delete scheduled task '{}': {}", kTaskName, trim(removal.output->err));
  return false;
}

}  // namespace utils

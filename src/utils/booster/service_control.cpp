#include "utils/booster/service_control.h"

#include <exception>
#include <vector>

#include "utils/booster/booster_tables.h"
#include "utils/booster/relaunch.h"
#include "utils/booster/startup_task.h"
#include "utils/encoding.h"
#include "utils/logging.h"

namespace booster {
namespace {

constexpr std::string_view kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";

std::shared_ptr<spdlog::logger> logger() { return utils::get_logger("auto_booster_service"); }

// The ids of the user's own processes that run from `executable`, this program left out.
std::vector<std::uint32_t> running_copies(platform::Processes& processes,
                                          const std::string& executable) {
  std::vector<std::uint32_t> pids;
  const auto list = processes.list_processes();
  if (!list) return pids;
  const std::string wanted = utils::ascii_lower(executable);
  const std::uint32_t own = processes.current_pid();
  for (const auto& entry : *list) {
    if (entry.pid == own || !processes.is_own_process(entry.pid)) continue;
    const auto path = processes.process_path(entry.pid);
    if (path && utils::ascii_lower(*path) == wanted) pids.push_back(entry.pid);
  }
  return pids;
}

}  // namespace

std::optional<std::string> service_executable(platform::Windows& windows) {
  auto& processes = windows.processes();
  const auto own = processes.process_path(processes.current_pid());
  if (!own) return std::nullopt;
  const auto cut = own->find_last_of('\\');
  if (cut == std::string::npos) return std::nullopt;
  return own->substr(0, cut + 1) + std::string(kServiceExecutable);
}

bool register_startup(platform::Windows& windows, std::string* why) {
  const auto failed = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  try {
    const auto executable = service_executable(windows);
    if (!executable) {
      logger()->error("Failed to register startup: {}", "the program's own path cannot be read");
      return failed("the program's own path cannot be read");
    }
    (void)windows.tasks().delete_task(kStartupTaskPath);
    const auto xml = startup_task_xml(*executable, windows.system().signed_in_user());
    const auto result =
        windows.tasks().register_task(kStartupTaskPath, xml, platform::TaskAccount::user);
    if (!result.ok()) {
      logger()->error("Failed to create scheduled task: {}", result.message);
      return failed(result.message);
    }
    logger()->info("Registered for startup (Task Scheduler)");
    return true;
  } catch (const std::exception& e) {
    logger()->error("Failed to register startup: {}", e.what());
    return failed(e.what());
  }
}

bool unregister_startup(platform::Windows& windows) {
  try {
    const auto deleted = windows.tasks().delete_task(kStartupTaskPath);
    // An old per-user Run value, written by nothing in this product any more.
    (void)windows.registry().delete_value(platform::Hive::current_user, kRunKey, kStartupTaskName);
    if (!deleted.ok() && deleted.status != platform::TaskStatus::not_found) {
      logger()->error("Failed to unregister startup: {}", deleted.message);
      return false;
    }
    logger()->info("Unregistered from startup");
    return true;
  } catch (const std::exception& e) {
    logger()->error("Failed to unregister startup: {}", e.what());
    return false;
  }
}

bool is_startup_registered(platform::Windows& windows) {
  try {
    return windows.tasks().task_state(kStartupTaskPath).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

bool is_service_running(platform::Windows& windows) {
  try {
    const auto executable = service_executable(windows);
    return executable && !running_copies(windows.processes(), *executable).empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool start_background_service(platform::Windows& windows) {
  try {
    if (is_service_running(windows)) {
      logger()->info("Service is already running");
      return true;
    }
    if (windows.tasks().run_task(kStartupTaskPath).ok()) {
      logger()->info("Background service started via Task Scheduler");
      return true;
    }
    const auto executable = service_executable(windows);
    if (!executable || !windows.processes().start_detached({*executable})) {
      logger()->error("Failed to start background service: {}", "the program could not be started");
      return false;
    }
    logger()->info("Background service started directly");
    return true;
  } catch (const std::exception& e) {
    logger()->error("Failed to start background service: {}", e.what());
    return false;
  }
}

bool stop_background_service(platform::Windows& windows) {
  try {
    const auto executable = service_executable(windows);
    if (!executable) return false;
    auto& processes = windows.processes();
    int stopped = 0;
    bool refused = false;
    for (const std::uint32_t pid : running_copies(processes, *executable)) {
      if (processes.terminate(pid, kKilledExitCode)) {
        logger()->info("Stopped service process (PID: {})", pid);
        ++stopped;
      } else if (processes.is_running(pid)) {
        logger()->error("Failed to stop background service: process {} refused to end", pid);
        refused = true;
      }
    }
    if (stopped > 0) logger()->info("Background service stopped");
    return !refused;
  } catch (const std::exception& e) {
    logger()->error("Failed to stop background service: {}", e.what());
    return false;
  }
}

}  // namespace booster

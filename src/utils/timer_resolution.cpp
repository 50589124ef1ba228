// The control operations of the timer tool: requests, readings, the registry value and the
// drift monitor.
#include "utils/timer_resolution.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "utils/encoding.h"
#include "utils/logging.h"
#include "utils/numbers.h"
#include "utils/registry.h"
#include "utils/timer_tools.h"

namespace utils {
namespace {

using namespace std::chrono_literals;
using platform::Hive;

constexpr std::string_view kKernelKey = optimizers::kGlobalTimerKey;
constexpr std::string_view kGlobalValue = optimizers::kGlobalTimerValue;
// The commands spell out the key and value that kKernelKey and kGlobalValue also name. They must
// stay in step, since the elevated change is checked by reading through those constants. /f keeps
// reg.exe from asking for confirmation.
constexpr const char* kRegAdd =
    R"(add "HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\kernel" /v GlobalTimerResolutionRequests /t REG_DWORD /d 1 /f)";
constexpr const char* kRegDelete =
    R"(delete "HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\kernel" /v GlobalTimerResolutionRequests /f)";
constexpr auto kElevatedTimeout = 60s;
constexpr auto kSettleAfterRequest = 500ms;
constexpr auto kMonitorInterval = 5s;
// A reading this much coarser than the target is a drift.
constexpr std::uint32_t kDriftUnits = 1000;
constexpr std::uint32_t kErrorCancelled = 1223;
constexpr std::uint32_t kEndedExitCode = 1;

}  // namespace

// Shared by the whole process: the first tool built sets it and runs the cleanup, and later ones
// skip it.
std::atomic<bool> TimerResolution::_legacy_cleanup_done{false};

// The clamp works on 64 bits before the value is narrowed, so a negative time gives 0 and a huge
// one the largest unit count instead of wrapping around.
std::uint32_t units_of(double resolution_ms) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(whole_part(resolution_ms * kUnitsPerMs), 0, UINT32_MAX));
}

// A unit is 100 ns: 5000 units are 0.5 ms and 156250 units are 15.625 ms.
double ms_of(std::uint32_t units) { return static_cast<double>(units) * 100.0 / 1'000'000.0; }

TimerResolution::TimerResolution(platform::Windows& windows,
                                 std::shared_ptr<StoppableWait> monitor_wait)
    : windows_(windows),
      monitor_wait_(monitor_wait ? std::move(monitor_wait) : std::make_shared<RealStoppableWait>()),
      logger_(get_logger("timer_resolution")) {
  TimerTools::add(windows_.timer(), *this);
  bool first = false;
  // The exchange succeeds for just one object even when several are built at once. A thread of its
  // own spares the constructor the wait for two schtasks runs of up to 10 s each.
  if (_legacy_cleanup_done.compare_exchange_strong(first, true)) {
    legacy_cleanup_ = std::jthread([this] { (void)_delete_orphaned_scheduled_task(); });
  }
}

// Deregistering comes first, so that other tools stop finding this one before it is torn down. The
// monitor is then joined, because its loop uses this object's members.
TimerResolution::~TimerResolution() {
  TimerTools::remove(windows_.timer(), *this);
  stop_monitoring();
}

void TimerResolution::wait_for(std::chrono::milliseconds duration) {
  windows_.sleeper().sleep_for(duration);
}

bool TimerResolution::set_timer_resolution(double resolution_ms, bool enable_monitoring,
                                           bool set_registry_key) {
  try {
    logger_->info("Setting timer resolution to {}ms", shortest_decimal(resolution_ms));
    // The registry value is a separate setting, so failing to write it does not stop the request
    // below.
    if (set_registry_key) (void)_set_global_timer_resolution_registry();
    logger_->info("Initial timer resolution: {}ms", shortest_decimal(get_current_resolution()));
    // An old monitor could ask for its former target in the middle of this change. The monitor's
    // own corrections also come through here and must not stop it. Any other caller that leaves
    // `enable_monitoring` off therefore ends the monitoring.
    if (monitoring_active_ && !on_monitor_thread()) stop_monitoring();
    if (!_request_resolution(resolution_ms)) return false;
    wait_for(kSettleAfterRequest);
    logger_->info("New timer resolution: {}ms", shortest_decimal(get_current_resolution()));
    if (enable_monitoring) {
      double target = resolution_ms;
      const ResolutionRange range = get_resolution_range();
      if (range.success && (target < range.min_ms || target > range.max_ms)) {
        // Only the monitor's target is clamped; the request above used the original value. With a
        // finest step of 0.5 ms, a target of 0.3 ms would read as 0.2 ms too coarse in each round
        // and be corrected without end.
        target = std::clamp(target, range.min_ms, range.max_ms);
        logger_->warn(
            "Target {}ms lies outside this system's timer range {}ms - {}ms; keeping {}ms",
            shortest_decimal(resolution_ms), shortest_decimal(range.min_ms),
            shortest_decimal(range.max_ms), shortest_decimal(target));
      }
      // Stored before the monitor starts, because its first round reads the target at once.
      target_resolution_ = target;
      start_monitoring();
    }
    return true;
  } catch (const std::exception& e) {
    logger_->error("Timer resolution setting failed: {}", e.what());
    return false;
  }
}

bool TimerResolution::_request_resolution(double resolution_ms) {
  const auto answer = windows_.timer().set_timer_resolution(units_of(resolution_ms), true);
  if (!answer) return false;
  // Success is judged by the status alone. The granted resolution may differ from the requested
  // one and is just logged.
  if (answer->status == platform::STATUS_SUCCESS) {
    logger_->info("Timer resolution set to {}ms (granted {}ms)", shortest_decimal(resolution_ms),
                  shortest_decimal(ms_of(answer->current)));
    return true;
  }
  logger_->warn("NtSetTimerResolution failed with status: {}", answer->status);
  return false;
}

double TimerResolution::get_current_resolution() {
  const auto query = windows_.timer().query_timer_resolution();
  // A failed query looks like a normal reading to the caller; get_resolution_range has a `success`
  // flag for telling them apart.
  if (!query || query->status != platform::STATUS_SUCCESS) return kFallbackResolutionMs;
  return round_half_even(ms_of(query->current), 2);
}

ResolutionRange TimerResolution::get_resolution_range() {
  const auto query = windows_.timer().query_timer_resolution();
  if (!query) {
    logger_->warn("Could not query resolution range: ntdll not available");
    return {};
  }
  if (query->status != platform::STATUS_SUCCESS) return {};
  // The finest resolution is the smallest number of milliseconds and so becomes the minimum. Three
  // decimals keep a value such as 15.625 ms intact, which two would cut short.
  return {.min_ms = round_half_even(ms_of(query->finest), 3),
          .max_ms = round_half_even(ms_of(query->coarsest), 3),
          .current_ms = round_half_even(ms_of(query->current), 3),
          .min_raw = query->finest,
          .max_raw = query->coarsest,
          .success = true};
}

bool TimerResolution::has_global_timer_resolution_requests() {
  const auto value =
      read_registry(windows_.registry(), Hive::local_machine, kKernelKey, kGlobalValue);
  // A missing value, another type and a number other than 1 all count as not set.
  return value && value->type == platform::RegType::dword && value->as<std::uint32_t>() == 1u;
}

// Writes directly first and asks for elevation only when access was denied, so a user with enough
// rights sees no prompt. On both ways true requires that the value reads back as 1.
bool TimerResolution::_set_global_timer_resolution_registry() {
  const auto status = windows_.registry().write(Hive::local_machine, kKernelKey, kGlobalValue,
                                                platform::RegValue::dword(1));
  if (status == platform::RegStatus::ok) {
    if (has_global_timer_resolution_requests()) {
      logger_->info("GlobalTimerResolutionRequests registry key set to 1 (verified)");
      return true;
    }
    logger_->warn("GlobalTimerResolutionRequests: write succeeded but verify failed");
    return false;
  }
  if (status != platform::RegStatus::access_denied) {
    logger_->error("Failed to set GlobalTimerResolutionRequests: {}", platform::to_string(status));
    return false;
  }
  logger_->info("Direct registry write denied, requesting UAC elevation...");
  if (!_run_elevated_reg(kRegAdd)) {
    logger_->error("UAC elevation failed or was cancelled by user");
    return false;
  }
  if (has_global_timer_resolution_requests()) {
    logger_->info("GlobalTimerResolutionRequests set to 1 via UAC elevation (verified)");
    return true;
  }
  logger_->warn("UAC elevation completed but registry key not verified");
  return false;
}

bool TimerResolution::_delete_global_timer_resolution_registry() {
  // Checking first also avoids an elevation prompt when there is nothing to delete.
  if (!has_global_timer_resolution_requests()) {
    logger_->info("GlobalTimerResolutionRequests registry key does not exist, nothing to delete");
    return true;
  }
  const auto status =
      windows_.registry().delete_value(Hive::local_machine, kKernelKey, kGlobalValue);
  if (status == platform::RegStatus::ok) {
    logger_->info("GlobalTimerResolutionRequests registry key deleted");
    return true;
  }
  if (status != platform::RegStatus::access_denied) {
    logger_->warn("Failed to delete registry key: {}", platform::to_string(status));
    return false;
  }
  logger_->info("Direct registry delete denied, requesting UAC elevation...");
  // The exit code alone is not enough: the value must also be gone when read again. The direct
  // deletion above is judged by its status only.
  if (_run_elevated_reg(kRegDelete) && !has_global_timer_resolution_requests()) {
    logger_->info("GlobalTimerResolutionRequests deleted via UAC elevation");
    return true;
  }
  logger_->warn("UAC elevation for registry delete failed or was cancelled");
  return false;
}

bool TimerResolution::_run_elevated_reg(const std::string& reg_args) {
  // The system's own reg.exe, started by its full path; the run waits for it and reads its
  // exit code.
  auto launch = windows_.elevation().shell_execute_runas("reg.exe", reg_args);
  if (!launch.process) {
    // A declined prompt is the user's decision, so it is not logged as an error here; the callers
    // still report the failure.
    if (launch.last_error != kErrorCancelled) {
      logger_->error("Elevated reg command failed: error {}", launch.last_error);
    }
    return false;
  }
  switch (launch.process->wait(kElevatedTimeout)) {
    case platform::WaitResult::exited:
      break;
    case platform::WaitResult::timed_out:
      // Ended so that a late reg.exe does not change the value after the failure has been
      // reported.
      launch.process->terminate(kEndedExitCode);
      logger_->warn("UAC elevation timed out (user may have cancelled)");
      return false;
    case platform::WaitResult::failed:
      logger_->error("Elevated reg command failed: the wait for reg.exe failed");
      return false;
  }
  const auto exit_code = launch.process->poll();
  if (exit_code != 0u) {
    logger_->warn("Elevated reg.exe exited with code {}", exit_code.value_or(kEndedExitCode));
  }
  // An exit code that cannot be read is an empty optional, which differs from 0 and so counts as a
  // failure.
  return exit_code == 0u;
}

bool TimerResolution::on_monitor_thread() const {
  // While no monitor runs, the stored id is the default one, which no running thread has.
  return monitor_thread_id_.load() == std::this_thread::get_id();
}

void TimerResolution::start_monitoring() {
  // On the monitor's thread this must return before the lock: stop_monitoring holds it while
  // joining that thread, and each would wait for the other.
  if (on_monitor_thread()) return;
  std::lock_guard guard(monitor_lock_);
  if (monitoring_active_) return;
  // A monitor that ended by its own call of stop_monitoring leaves the flag false but the thread
  // still joinable, so it is collected before a new one takes its place.
  if (monitor_.joinable()) {
    monitor_.request_stop();
    monitor_.join();
  }
  // Set before the thread starts, since the loop tests it first and would otherwise end at once.
  monitoring_active_ = true;
  monitor_ = std::jthread([this](std::stop_token stop) { _monitor_loop(std::move(stop)); });
  logger_->info("Timer resolution monitoring started");
}

void TimerResolution::stop_monitoring() {
  if (on_monitor_thread()) {
    // The monitor ends after its current round; it cannot wait for itself.
    monitoring_active_ = false;
    return;
  }
  // Held through the join, so that start_monitoring cannot replace the thread meanwhile.
  std::lock_guard guard(monitor_lock_);
  monitoring_active_ = false;
  if (!monitor_.joinable()) return;
  // The stop request cuts the 5 s wait short; a correction already under way is still finished
  // before the join returns.
  monitor_.request_stop();
  monitor_.join();
  logger_->info("Timer resolution monitoring stopped");
}

void TimerResolution::_monitor_loop(std::stop_token stop) {
  // Published before the first round, because a correction calls set_timer_resolution, which has
  // to recognise this thread.
  monitor_thread_id_ = std::this_thread::get_id();
  while (monitoring_active_ && !stop.stop_requested()) {
    try {
      const auto query = windows_.timer().query_timer_resolution();
      const double target = target_resolution_;
      // Only a coarser reading counts, and a reading of 0 is ignored. With a target of 0.5 ms, or
      // 5000 units, 6000 is still accepted and 6001 is a drift.
      if (query && query->status == platform::STATUS_SUCCESS && query->current != 0 &&
          query->current > units_of(target) + kDriftUnits) {
        logger_->warn("Timer resolution drifted to {}ms, correcting...",
                      shortest_decimal(round_half_even(ms_of(query->current), 2)));
        (void)set_timer_resolution(target, false);
      }
    } catch (const std::exception& e) {
      // Caught inside the loop, so one failed round does not end the monitoring; an exception
      // leaving the thread function would end the process.
      logger_->error("Timer monitoring error: {}", e.what());
    }
    if (!monitor_wait_->wait(stop, kMonitorInterval)) break;
  }
  // Thread ids can be reused, so a later thread with the same id must not be taken for the
  // monitor.
  monitor_thread_id_ = std::thread::id();
}

bool TimerResolution::restore_timer_resolution() {
  try {
    logger_->info("Restoring default timer resolution");
    // Every tool of this process asks on the process's behalf: a monitor of another tool would
    // ask for its target again.
    (void)TimerTools::stop_running_monitors(windows_.timer());
    const auto answer = windows_.timer().set_timer_resolution(kRestoreUnits, true);
    // True means that the request was accepted; unlike set_timer_resolution, this neither waits
    // nor reads the resolution afterwards.
    if (!answer || answer->status != platform::STATUS_SUCCESS) return false;
    logger_->info("Timer resolution restored to default");
    return true;
  } catch (const std::exception& e) {
    logger_->error("Timer resolution restore failed: {}", e.what());
    return false;
  }
}

}  // namespace utils

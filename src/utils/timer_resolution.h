#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "optimizers/timer_resolver.h"
#include "platform/windows.h"
#include "utils/stoppable_wait.h"

namespace utils {

// ntdll counts timer intervals in 100-ns units.
inline constexpr std::uint32_t kUnitsPerMs = 10'000;
// What restore_timer_resolution asks for: 15.6 ms, not the 15.625 ms the system reports.
inline constexpr std::uint32_t kRestoreUnits = 156'000;
inline constexpr double kFallbackResolutionMs = 15.6;

// The whole units of a request in ms, truncated: 0.5 is 5,000, 0.57 is 5,699.
[[nodiscard]] std::uint32_t units_of(double resolution_ms);
[[nodiscard]] double ms_of(std::uint32_t units);

// The range the system timer offers; the fallback values when the query failed.
struct ResolutionRange {
  double min_ms = 0.5;  // finest
  double max_ms = 15.625;
  double current_ms = kFallbackResolutionMs;
  std::uint32_t min_raw = 5000;
  std::uint32_t max_raw = 156250;
  bool success = false;
};

struct SleepPrecisionResult {
  bool success = false;
  double target_ms = 0;
  double average_ms = 0;
  double min_ms = 0;
  double max_ms = 0;
  double std_dev_ms = 0;
  double delta_ms = 0;
  int iterations = 0;
  std::string quality;
  std::string quality_color;  // a COLORS key
  double current_resolution = 0;
  std::string error;  // set when success is false
};

// One candidate of the automatic choice.
struct ResolutionTestResult {
  double resolution = 0;
  double actual_resolution = 0;
  double avg_sleep = 0;
  double std_dev = 0;
  double pass_consistency = 0;
  int total_samples = 0;
  int passes_completed = 0;
  double score = 0;
};

struct AutoDetectResult {
  bool success = false;
  double best_resolution = 0;
  double best_sleep = 0;
  double best_score = 0;
  std::vector<ResolutionTestResult> all_results;
  std::string error;
};

// Status text, whole percent, the candidate in ms, and the best candidate's record at the end.
using AutoDetectProgress =
    std::function<void(const std::string& status, int percent, double candidate_ms,
                       const ResolutionTestResult* record)>;

// Samples of a sleep measurement in ms, or why there are none.
struct SleepSamples {
  std::vector<double> samples;
  std::string error;  // set on failure

  [[nodiscard]] bool ok() const { return error.empty(); }
};

// Where the persistence lives: the script, its log and the launchers of every layout.
struct PersistencePaths {
  std::string dir;
  std::string ps1;
  std::string startup_vbs_launcher;
  std::string startup_bat;
  std::string vbs;
  std::string startup_vbs;
  std::string startup_lnk;
  std::string log;
};

// The outcome of a persistence operation: success and its message.
using PersistenceOutcome = std::pair<bool, std::string>;

// Grade and COLORS key of a sleep that lasted `delta_ms` longer than asked.
[[nodiscard]] std::pair<std::string, std::string> grade_sleep_delta(double delta_ms);

// The timer tool: asks Windows for a finer timer resolution on behalf of this process, keeps
// it with a drift monitor, manages GlobalTimerResolutionRequests, the persistence at logon and
// the sleep-precision measurement. No operation raises to its caller.
//
// Instances are independent, but every tool of a process shares that process's one request:
// a reset (restore, removal of persistence) stops every monitor of the process, and an
// automatic choice pauses them while it measures.
class TimerResolution final : public optimizers::TimerResolver {
 public:
  // `monitor_wait` paces the drift monitor; absent: real time.
  explicit TimerResolution(platform::Windows& windows,
                           std::shared_ptr<StoppableWait> monitor_wait = nullptr);
  ~TimerResolution() override;
  TimerResolution(const TimerResolution&) = delete;
  TimerResolution& operator=(const TimerResolution&) = delete;

  // Set by the first construction in a process, which starts the clean-up of the earlier
  // scheduled task.
  static std::atomic<bool> _legacy_cleanup_done;

  // Control.
  [[nodiscard]] bool set_timer_resolution(double resolution_ms, bool enable_monitoring = true,
                                          bool set_registry_key = false) override;
  [[nodiscard]] double get_current_resolution();
  [[nodiscard]] ResolutionRange get_resolution_range();
  [[nodiscard]] bool has_global_timer_resolution_requests();
  void start_monitoring();
  void stop_monitoring();
  bool restore_timer_resolution();
  [[nodiscard]] bool monitoring_active() const noexcept { return monitoring_active_; }
  [[nodiscard]] double target_resolution() const noexcept { return target_resolution_; }

  bool _request_resolution(double resolution_ms);
  bool _set_global_timer_resolution_registry();
  // True when the value is gone or was never 1; false when it could not be deleted.
  bool _delete_global_timer_resolution_registry();
  bool _run_elevated_reg(const std::string& reg_args);

  // Persistence at logon.
  PersistenceOutcome install_with_persistence(double resolution_ms = 0.5,
                                              bool set_registry_key = true) override;
  PersistenceOutcome remove_persistence();
  // False (logged) when the paths cannot be built.
  [[nodiscard]] bool has_startup_shortcut();
  // Absent without the APPDATA variable.
  [[nodiscard]] std::optional<PersistencePaths> _get_persistence_paths();
  bool _create_persistence_script(double resolution_ms = 0.5);
  bool _create_startup_vbs_launcher(const std::string& ps1_path);
  // The parts that could not be removed; empty when everything is gone.
  std::vector<std::string> _remove_persistence();
  std::vector<std::string> _stop_related_processes();
  std::vector<std::string> _remove_startup_vbs_launcher();
  std::vector<std::string> _remove_startup_bat();
  std::vector<std::string> _remove_legacy_persistence();
  // False when the task exists and could not be deleted.
  bool _delete_orphaned_scheduled_task();

  // Sleep precision.
  SleepPrecisionResult measure_sleep_precision(int iterations = 5, double sleep_ms = 1.0);
  AutoDetectResult auto_detect_best_resolution(const AutoDetectProgress& progress_callback = {});
  SleepSamples _measure_with_powershell(int iterations = 5, int sleep_ms = 1);
  SleepSamples _measure_in_process(int iterations, double sleep_ms);

 private:
  void _monitor_loop(std::stop_token stop);
  [[nodiscard]] bool on_monitor_thread() const;
  // Samples measured in this process, or by PowerShell when that fails.
  SleepSamples measure_samples(int iterations, double sleep_ms);
  // Deletes each file that exists, logging each with its format; answers those left.
  std::vector<std::string> remove_files(const std::vector<std::string>& paths,
                                        const std::string& removed_format,
                                        const std::string& failed_format);
  void wait_for(std::chrono::milliseconds duration);

  platform::Windows& windows_;
  std::shared_ptr<StoppableWait> monitor_wait_;
  std::shared_ptr<spdlog::logger> logger_;
  std::atomic<bool> monitoring_active_{false};
  std::atomic<double> target_resolution_{0.5};
  std::atomic<std::thread::id> monitor_thread_id_{};
  std::mutex monitor_lock_;  // guards monitor_: its start, stop and replacement
  std::jthread monitor_;
  std::jthread legacy_cleanup_;
};

}  // namespace utils

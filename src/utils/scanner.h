#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimizers/optimizer.h"
#include "platform/windows.h"
#include "utils/app_state.h"
#include "utils/issue_catalogue.h"

namespace utils {

class TimerResolution;

// What a scan gives: the gaming score, every issue raised, and the count the scan view shows.
struct ScanResult {
  int overall_score = 0;
  // One block per check, the blocks in the order of the check table whatever order the checks
  // end in, each in its check's own order.
  std::vector<Issue> issues;
  // Issues outside the Debloat page, plus one for the bloatware removal; records of failed
  // checks are not counted.
  int issue_count = 0;
  bool debloat_applied = false;  // a Debloat row probed in this scan is in force
};

// The four members in this order.
void to_json(nlohmann::ordered_json& j, const ScanResult& result);

// What a scan asks of the engine and the timer tool. A probe throws when its answer cannot be
// had; the check that asked records the failure.
struct ScanProbes {
  std::function<SwitchStates()> quick_states;
  std::function<SwitchStates()> full_states;
  std::function<SwitchStates()> debloat_states;
  std::function<std::vector<optimizers::StartupApp>()> startup_apps;
  std::function<bool()> is_win11;
  std::function<bool()> has_timer_persistence;
};

// The probes of the engine; `has_timer_persistence` asks the scanner's timer tool, and a missing
// one fails the timer check.
[[nodiscard]] ScanProbes engine_probes(optimizers::Torvane& optimizer,
                                       std::function<bool()> has_timer_persistence);

// Turns the live state of the machine into issues and the gaming score. One scan at a time.
class SystemScanner {
 public:
  // The program's scanner: the engine's probes, and a timer tool of its own that tells whether
  // the timer persistence is installed.
  SystemScanner(optimizers::Torvane& optimizer, platform::Windows& windows);
  SystemScanner(ScanProbes probes, platform::Windows& windows);
  ~SystemScanner();

  // Runs the six checks at once and waits for all; never raises. `progress_callback` is called
  // on this thread after all have ended: (label, percent) for each check that did not fail, in
  // the table's order, then ("Complete", 100).
  [[nodiscard]] ScanResult scan(const optimizers::ProgressCallback& progress_callback = {});

  // The six checks: each adds its issues to `issues`, and throws when its answer fails, keeping
  // what it added before.
  void _scan_quick_options(std::vector<Issue>& issues);
  void _scan_startup_apps(std::vector<Issue>& issues);
  void _scan_debloat_options(std::vector<Issue>& issues);
  void _scan_full_options(std::vector<Issue>& issues);
  void _scan_timer_options(std::vector<Issue>& issues);
  void _scan_system_resources(std::vector<Issue>& issues);
  [[nodiscard]] int _calculate_gaming_score() const;

  struct Check;
  struct CheckOutcome {
    std::vector<Issue> issues;
    bool failed = false;
  };
  CheckOutcome _run_scan_task(const Check& check);

 private:
  void clear_scan_state();
  [[nodiscard]] std::uint64_t temp_folder_bytes();

  std::unique_ptr<TimerResolution> timer_;  // absent when the probes were handed in
  ScanProbes probes_;
  platform::Windows& windows_;

  // Per-scan state, cleared at the start of each scan. Each check writes only its own members.
  std::optional<SwitchStates> quick_states_;
  std::optional<SwitchStates> full_states_;
  SwitchStates debloat_states_;  // the rows probed in this scan
  bool timer_installed_ = false;
  int startup_count_ = 0;
  bool startup_failed_ = false;
};

}  // namespace utils

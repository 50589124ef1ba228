#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace utils {

// Option key to on/off as the engine's probes answer it.
using SwitchStates = std::map<std::string, bool, std::less<>>;

// Records of the scanner and the benchmark, defined by their modules.
struct ScanResult;
struct BenchmarkResults;
struct BenchmarkComparison;

// How long a page's cached switch states stay fresh.
inline constexpr std::chrono::seconds CACHE_TTL{300};

// A cache stored at `cache_time` (seconds since the epoch, 0 for never or expired) is fresh at
// `now` while less than CACHE_TTL has passed.
[[nodiscard]] bool is_cache_fresh(double cache_time, double now);

// The application's one state record, made with all defaults before any screen is built and
// never saved. Fields marked UI are read and written on the UI thread only; state_lock is never
// held while waiting for another lock, calling set_busy, calling the engine, sleeping or
// refreshing the UI.
class AppState {
 public:
  // Under state_lock: true stores the flag and answers true unless it was already set (then it
  // changes nothing and answers false); false clears it and answers true.
  bool set_busy(bool value);
  [[nodiscard]] bool is_busy() const noexcept;

  // Guards current_view, the cache pairs, scan_results with last_score, selected_issues and the
  // busy test-and-set; the frame's option records and the booster's state share it.
  mutable std::mutex state_lock;

  std::string current_view = "scan";  // written by the view switch, read by workers
  int current_menu = 0;               // UI
  int prev_menu = -1;                 // UI
  std::shared_ptr<const ScanResult> scan_results;
  std::optional<int> last_score;
  std::string focus_area = "menu";           // UI
  int content_focus_index = 0;               // UI
  std::string content_column = "left";       // UI
  int prev_content_focus_index = -1;         // UI
  std::string prev_content_column = "left";  // UI
  int button_focus_index = 0;                // UI
  int prev_button_focus_index = -1;          // UI
  int shadow_field_index = 0;                // UI
  double last_nav_time = 0;                  // UI
  std::optional<SwitchStates> cache_quick;
  std::optional<SwitchStates> cache_full;
  std::optional<SwitchStates> cache_debloat;
  double cache_time_quick = 0;
  double cache_time_full = 0;
  double cache_time_debloat = 0;
  std::map<std::string, bool, std::less<>> selected_issues;
  std::shared_ptr<const BenchmarkResults> benchmark_before;
  std::shared_ptr<const BenchmarkResults> benchmark_after;
  std::optional<int> benchmark_score_before;
  std::optional<int> benchmark_score_after;
  std::shared_ptr<const BenchmarkComparison> benchmark_comparison;

 private:
  std::atomic<bool> is_busy_{false};  // written only by set_busy, under state_lock
};

// Holds the busy flag from a successful set_busy(true) until it is destroyed or released, so no
// way out of a long action leaves the flag set. Movable into the worker that runs the action.
class BusyGuard {
 public:
  explicit BusyGuard(AppState& state);
  ~BusyGuard();
  BusyGuard(BusyGuard&& other) noexcept;
  BusyGuard& operator=(BusyGuard&& other) noexcept;
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

  // True when this guard took the flag; false when another action held it.
  [[nodiscard]] explicit operator bool() const noexcept { return state_ != nullptr; }
  // Clears the flag now, when held.
  void release();

 private:
  AppState* state_;  // null when not held
};

}  // namespace utils

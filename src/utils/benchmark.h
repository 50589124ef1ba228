#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimizers/optimizer.h"
#include "platform/windows.h"

namespace utils {

// One test's figures, or why it has none.
template <class Figures>
struct TestOutcome {
  std::optional<Figures> figures;
  std::string error;  // set when `figures` is absent

  [[nodiscard]] bool ok() const noexcept { return figures.has_value(); }
  bool operator==(const TestOutcome&) const = default;
};

struct BackgroundLoad {
  int process_count = 0;
  bool operator==(const BackgroundLoad&) const = default;
};
struct WindowsServices {
  int running_count = 0;
  bool operator==(const WindowsServices&) const = default;
};
struct TimerFigures {
  double current_ms = 15.6;           // 2 decimals
  double actual_precision_ms = 15.6;  // the mean of seven 1-ms sleeps, 2 decimals
  bool operator==(const TimerFigures&) const = default;
};
struct StartupFigures {
  int enabled_count = 0;
  bool operator==(const StartupFigures&) const = default;
};
struct FolderFigures {
  double total_mb = 0;  // 1 decimal
  bool operator==(const FolderFigures&) const = default;
};
struct NetworkFigures {
  int bottleneck_count = 0;  // 0 to 4
  bool operator==(const NetworkFigures&) const = default;
};
struct RamFigures {
  double available_mb = 0;  // 1 decimal
  double percent_used = 0;  // 1 decimal
  double total_mb = 0;      // 1 decimal
  bool operator==(const RamFigures&) const = default;
};

// The eight figures, in the order the tests run.
struct BenchmarkResults {
  TestOutcome<BackgroundLoad> background_load;
  TestOutcome<WindowsServices> windows_services;
  TestOutcome<TimerFigures> timer_resolution;
  TestOutcome<StartupFigures> startup_apps;
  TestOutcome<FolderFigures> gpu_shader_cache;
  TestOutcome<FolderFigures> temp_files;
  TestOutcome<NetworkFigures> network_bottlenecks;
  TestOutcome<RamFigures> ram;

  bool operator==(const BenchmarkResults&) const = default;
};

// Test key to its fields, a failed test as {"error": text}.
void to_json(nlohmann::ordered_json& j, const BenchmarkResults& results);
// A test that is missing, holds an error or lacks a value reads as failed.
[[nodiscard]] BenchmarkResults benchmark_results_from_json(const nlohmann::ordered_json& j);

// One metric of two benchmarks: diff is after minus before; pct the change in percent of
// before where the metric has one, else 0.
struct MetricChange {
  std::string key;
  double before = 0;
  double after = 0;
  double diff = 0;
  double pct = 0;
  std::string unit;    // "MB", "ms" or ""
  std::string better;  // "higher" or "lower"

  bool operator==(const MetricChange&) const = default;
};

// The metrics both benchmarks hold, in the fixed metric order.
struct BenchmarkComparison {
  std::vector<MetricChange> metrics;

  [[nodiscard]] const MetricChange* find(std::string_view key) const;
  bool operator==(const BenchmarkComparison&) const = default;
};

// Metric key to {before, after, diff, pct, unit, better}; counts as whole numbers.
void to_json(nlohmann::ordered_json& j, const BenchmarkComparison& comparison);
// Metrics that lack a number are left out; unknown keys too.
[[nodiscard]] BenchmarkComparison benchmark_comparison_from_json(const nlohmann::ordered_json& j);

// What the timer test reads of a fresh timer tool; absent where nothing could be read.
struct TimerReading {
  std::optional<double> current_ms;
  std::optional<double> average_sleep_ms;  // of a successful measurement of seven 1-ms sleeps
};

// What the benchmark asks of the timer tool.
struct BenchmarkProbes {
  std::function<TimerReading()> timer;
};

// A fresh timer tool for each timer test: its current resolution and a measurement of seven
// 1-ms sleeps.
[[nodiscard]] BenchmarkProbes timer_tool_probes(platform::Windows& windows);

// (test key, percent) before each test, then ("done", 100).
using BenchmarkProgressCallback = std::function<void(const std::string& key, int percent)>;

// Eight quick figures of the system that the optimisations change, their score and their
// comparison. Holds no state between calls.
class GamingBenchmark {
 public:
  // With timer_tool_probes.
  GamingBenchmark(optimizers::Torvane& optimizer, platform::Windows& windows);
  GamingBenchmark(optimizers::Torvane& optimizer, platform::Windows& windows,
                  BenchmarkProbes probes);

  // Runs the tests one after another; a failing test becomes its error record.
  [[nodiscard]] BenchmarkResults run_all(const BenchmarkProgressCallback& progress_callback = {});

  // Each throws when its figure cannot be read.
  [[nodiscard]] BackgroundLoad test_background_load();
  [[nodiscard]] WindowsServices test_windows_services();
  [[nodiscard]] TimerFigures test_timer_resolution();
  [[nodiscard]] StartupFigures test_startup_apps();
  [[nodiscard]] FolderFigures test_gpu_shader_cache();
  [[nodiscard]] FolderFigures test_temp_files();
  [[nodiscard]] NetworkFigures test_network_bottlenecks();
  [[nodiscard]] RamFigures test_ram();

  [[nodiscard]] static BenchmarkComparison compare(const BenchmarkResults& before,
                                                   const BenchmarkResults& after);
  // Free memory up to 25, network up to 25, timer up to 20, processes up to 30; at most 100.
  [[nodiscard]] static int calculate_score(const BenchmarkResults& results);

 private:
  [[nodiscard]] bool nagle_optimised();
  [[nodiscard]] bool tcp_optimised();
  [[nodiscard]] bool throttling_optimised();

  optimizers::Torvane& optimizer_;
  platform::Windows& windows_;
  BenchmarkProbes probes_;
};

// The change of a score in whole percent of the earlier one (at least 1), the fraction dropped
// towards zero: 70 to 77 is 10, 0 to 5 is 500.
[[nodiscard]] int improvement_percent(int before, int after);

}  // namespace utils

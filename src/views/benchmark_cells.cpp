/*
 * Turns raw benchmark records into the short texts that the result tables and dialogs print. A
 * static table ties each row's keys to a small reader that pulls one number out of a test's
 * record, and that number is then written in the format named in the same row. Separate helpers
 * word the change between two runs, the date of an entry and the percent between two scores. Apart
 * from constants, nothing is kept between calls.
 */
#include "views/benchmark_cells.h"

#include <cmath>
#include <regex>

#include "utils/numbers.h"

namespace views {
namespace {

using utils::BenchmarkResults;

// Reads one field through a member pointer and widens it to double, so integer counts and measured
// values fit the same row type. A test without figures gives nullopt, which keeps it apart from a
// real zero.
template <class Figures, class Field>
std::optional<double> field_of(const utils::TestOutcome<Figures>& outcome, Field field) {
  if (!outcome.figures) return std::nullopt;
  return static_cast<double>((*outcome.figures).*field);
}

constexpr double kPercentShown = 0.5;

}  // namespace

const std::array<MetricRow, 9>& metric_rows() {
  // The size must match the initialisers: with fewer of them, the trailing rows would hold a null
  // value pointer. The lambdas capture nothing, which lets them convert to the plain function
  // pointer a row stores.
  static const std::array<MetricRow, 9> rows = {{
      {"background_load", "processes", "benchmark_processes", MetricFormat::whole,
       [](const BenchmarkResults& r) {
         return field_of(r.background_load, &utils::BackgroundLoad::process_count);
       }},
      {"windows_services", "windows_services", "benchmark_services", MetricFormat::whole,
       [](const BenchmarkResults& r) {
         return field_of(r.windows_services, &utils::WindowsServices::running_count);
       }},
      {"timer_resolution", "timer_resolution", "benchmark_timer_res", MetricFormat::ms2,
       [](const BenchmarkResults& r) {
         return field_of(r.timer_resolution, &utils::TimerFigures::current_ms);
       }},
      {"timer_resolution", "timer_suspension", "benchmark_timer_sleep", MetricFormat::ms2,
       [](const BenchmarkResults& r) {
         return field_of(r.timer_resolution, &utils::TimerFigures::actual_precision_ms);
       }},
      {"startup_apps", "startup_apps", "benchmark_startup_apps", MetricFormat::whole,
       [](const BenchmarkResults& r) {
         return field_of(r.startup_apps, &utils::StartupFigures::enabled_count);
       }},
      {"gpu_shader_cache", "gpu_shader_cache", "benchmark_shader_cache", MetricFormat::mb1,
       [](const BenchmarkResults& r) {
         return field_of(r.gpu_shader_cache, &utils::FolderFigures::total_mb);
       }},
      {"temp_files", "temp_files", "benchmark_temp_files", MetricFormat::mb1,
       [](const BenchmarkResults& r) {
         return field_of(r.temp_files, &utils::FolderFigures::total_mb);
       }},
      {"network_bottlenecks", "network_bottlenecks", "benchmark_net_bottlenecks",
       MetricFormat::whole,
       [](const BenchmarkResults& r) {
         return field_of(r.network_bottlenecks, &utils::NetworkFigures::bottleneck_count);
       }},
      {"ram", "ram", "benchmark_ram_free", MetricFormat::whole_mb,
       [](const BenchmarkResults& r) { return field_of(r.ram, &utils::RamFigures::available_mb); }},
  }};
  return rows;
}

std::string format_metric(double value, MetricFormat format) {
  switch (format) {
    case MetricFormat::whole:
      return utils::format_fixed(value, 0);
    case MetricFormat::ms2:
      return utils::format_fixed(value, 2) + " ms";
    case MetricFormat::mb1:
      return utils::format_fixed(value, 1) + " MB";
    case MetricFormat::whole_mb:
      return utils::format_fixed(value, 0) + " MB";
  }
  return {};
}

ImprovementCell improvement_cell(const utils::MetricChange& metric) {
  const bool lower_is_better = metric.better == "lower";
  const double diff = metric.diff;
  const bool improved = lower_is_better ? diff < 0 : diff > 0;
  if (metric.pct != 0 && std::abs(metric.pct) > kPercentShown) {
    // The arrow follows the number, not its merit: with lower better, a diff of -12 and a pct of
    // -20 give "↓ 20%" marked as an improvement.
    const char* arrow = diff > 0 || (diff == 0 && metric.pct > 0) ? "↑" : "↓";
    return {std::string(arrow) + " " + utils::format_fixed(std::abs(metric.pct), 0) + "%",
            improved};
  }
  // A diff of 3 reads "+3" and -1.26 reads "-1.3", while 0.04 rounds to 0.0 and ends as "=".
  const bool whole = diff == std::trunc(diff);
  const double shown = whole ? diff : utils::round_half_even(diff, 1);
  if (shown == 0) return {"=", true};
  const std::string digits = utils::format_fixed(diff, whole ? 0 : 1);
  return {diff > 0 ? "+" + digits : digits, improved};
}

std::string history_date(const std::string& timestamp) {
  if (timestamp.empty()) return "?";
  // The whole text must match, so a trailing zone letter leaves the timestamp as it came. Only the
  // digit pattern is checked, not calendar ranges, and the seconds are dropped.
  static const std::regex iso(R"((\d{4}-\d{2}-\d{2})T(\d{2}:\d{2}):\d{2}(\.\d{1,6})?)");
  std::smatch parts;
  if (!std::regex_match(timestamp, parts, iso)) return timestamp;
  return parts[1].str() + "  " + parts[2].str();
}

int score_change_percent(int earlier, int now) {
  return earlier > 0 ? utils::improvement_percent(earlier, now) : 0;
}

}  // namespace views

#include "utils/benchmark.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "optimizers/network_scripts.h"
#include "utils/encoding.h"
#include "utils/folder_sizes.h"
#include "utils/json_io.h"
#include "utils/logging.h"
#include "utils/numbers.h"
#include "utils/registry.h"
#include "utils/system_stats.h"
#include "utils/timer_resolution.h"

namespace utils {
namespace {

using nlohmann::ordered_json;
using platform::Hive;

constexpr double kMebibyte = 1048576.0;
constexpr double kDefaultTimerMs = 15.6;
constexpr std::string_view kTcpip = R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters)";
constexpr std::string_view kTcpipInterfaces =
    R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
constexpr std::string_view kSystemProfile =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";
constexpr std::string_view kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::string_view kApprovedKey =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr std::string_view kStartupBelowAppData =
    R"(Microsoft\Windows\Start Menu\Programs\Startup)";
constexpr std::uint32_t kThrottlingOff = 0xFFFFFFFF;
constexpr std::uint8_t kApprovedDisabled = 3;

// Files of the Startup folder that start nothing: the timer tool's own launchers, the folder's
// settings and entries switched off by renaming.
constexpr std::array<std::string_view, 5> kNotStartupEntries = {
    "settimerresolution.lnk",
    "settimerresolution.vbs",
    "torvane_timer.bat",
    "torvane_timer.vbs",
    "desktop.ini",
};
constexpr std::string_view kDisabledSuffix = ".disabled";

struct TcpValue {
  std::string_view name;
  std::uint32_t optimised;
};
constexpr std::array<TcpValue, 4> kTcpValues = {{
    {"Tcp1323Opts", 1},
    {"MaxFreeTcbs", 65536},
    {"MaxUserPort", 65534},
    {"TcpTimedWaitDelay", 30},
}};

std::shared_ptr<spdlog::logger> logger() {
  static const auto instance = get_logger("benchmark");
  return instance;
}

double megabytes(std::uint64_t bytes, int decimals) {
  return round_half_even(static_cast<double>(bytes) / kMebibyte, decimals);
}

// A whole number of a record; absent when missing, of another type or with a fraction.
std::optional<int> whole(const ordered_json& record, std::string_view key) {
  const auto number = json_number(record, key);
  if (!number || std::trunc(*number) != *number) return std::nullopt;
  return static_cast<int>(*number);
}

// The figures of each test as JSON, and back.
void to_json(ordered_json& j, const BackgroundLoad& f) { j = {{"process_count", f.process_count}}; }
void to_json(ordered_json& j, const WindowsServices& f) {
  j = {{"running_count", f.running_count}};
}
void to_json(ordered_json& j, const TimerFigures& f) {
  j = {{"current_ms", f.current_ms}, {"actual_precision_ms", f.actual_precision_ms}};
}
void to_json(ordered_json& j, const StartupFigures& f) { j = {{"enabled_count", f.enabled_count}}; }
void to_json(ordered_json& j, const FolderFigures& f) { j = {{"total_mb", f.total_mb}}; }
void to_json(ordered_json& j, const NetworkFigures& f) {
  j = {{"bottleneck_count", f.bottleneck_count}};
}
void to_json(ordered_json& j, const RamFigures& f) {
  j = {
      {"available_mb", f.available_mb}, {"percent_used", f.percent_used}, {"total_mb", f.total_mb}};
}

template <class Figures>
Figures read_figures(const ordered_json& j);

template <>
BackgroundLoad read_figures(const ordered_json& j) {
  return {whole(j, "process_count").value()};
}
template <>
WindowsServices read_figures(const ordered_json& j) {
  return {whole(j, "running_count").value()};
}
template <>
TimerFigures read_figures(const ordered_json& j) {
  return {json_number(j, "current_ms").value(), json_number(j, "actual_precision_ms").value()};
}
template <>
StartupFigures read_figures(const ordered_json& j) {
  return {whole(j, "enabled_count").value()};
}
template <>
FolderFigures read_figures(const ordered_json& j) {
  return {json_number(j, "total_mb").value()};
}
template <>
NetworkFigures read_figures(const ordered_json& j) {
  return {whole(j, "bottleneck_count").value()};
}
template <>
RamFigures read_figures(const ordered_json& j) {
  return {json_number(j, "available_mb").value(), json_number(j, "percent_used").value(),
          json_number(j, "total_mb").value()};
}

template <class Figures>
ordered_json outcome_json(const TestOutcome<Figures>& outcome) {
  if (!outcome.figures) return {{"error", outcome.error}};
  ordered_json j;
  to_json(j, *outcome.figures);
  return j;
}

template <class Figures>
TestOutcome<Figures> outcome_from(const ordered_json& results, const char* key) {
  const auto it = results.is_object() ? results.find(key) : results.end();
  if (it == results.end() || !it->is_object()) return {std::nullopt, "missing"};
  if (auto error = json_string(*it, "error")) return {std::nullopt, *std::move(error)};
  try {
    return {read_figures<Figures>(*it), {}};
  } catch (const std::bad_optional_access&) {
    return {std::nullopt, "missing value"};
  }
}

// One row of the comparison: which figure it takes, how it is rounded and read.
struct MetricRow {
  std::string_view key;
  std::optional<double> (*value)(const BenchmarkResults&);
  int decimals;  // -1: a count, kept as measured
  bool has_pct;
  std::string_view unit;
  std::string_view better;
};

template <class Figures, class Field>
std::optional<double> field_of(const TestOutcome<Figures>& outcome, Field Figures::*field) {
  if (!outcome.figures) return std::nullopt;
  return static_cast<double>((*outcome.figures).*field);
}

const std::array<MetricRow, 9> kMetrics = {{
    {"ram", [](const BenchmarkResults& r) { return field_of(r.ram, &RamFigures::available_mb); }, 0,
     true, "MB", "higher"},
    {"network_bottlenecks",
     [](const BenchmarkResults& r) {
       return field_of(r.network_bottlenecks, &NetworkFigures::bottleneck_count);
     },
     -1, false, "", "lower"},
    {"timer_resolution",
     [](const BenchmarkResults& r) {
       return field_of(r.timer_resolution, &TimerFigures::current_ms);
     },
     2, true, "ms", "lower"},
    {"timer_suspension",
     [](const BenchmarkResults& r) {
       const auto value = field_of(r.timer_resolution, &TimerFigures::actual_precision_ms);
       return value && *value > 0 ? value : std::nullopt;
     },
     2, true, "ms", "lower"},
    {"startup_apps",
     [](const BenchmarkResults& r) {
       return field_of(r.startup_apps, &StartupFigures::enabled_count);
     },
     -1, false, "", "lower"},
    {"windows_services",
     [](const BenchmarkResults& r) {
       return field_of(r.windows_services, &WindowsServices::running_count);
     },
     -1, false, "", "lower"},
    {"temp_files",
     [](const BenchmarkResults& r) { return field_of(r.temp_files, &FolderFigures::total_mb); }, 1,
     false, "MB", "lower"},
    {"gpu_shader_cache",
     [](const BenchmarkResults& r) {
       return field_of(r.gpu_shader_cache, &FolderFigures::total_mb);
     },
     1, false, "MB", "lower"},
    {"processes",
     [](const BenchmarkResults& r) {
       return field_of(r.background_load, &BackgroundLoad::process_count);
     },
     -1, false, "", "lower"},
}};

const MetricRow* metric_row(std::string_view key) {
  const auto it = std::ranges::find(kMetrics, key, &MetricRow::key);
  return it == kMetrics.end() ? nullptr : &*it;
}

double rounded(double value, int decimals) {
  return decimals < 0 ? value : round_half_even(value, decimals);
}

// A count as a whole number, any other figure as a decimal number.
ordered_json number_json(double value, bool count) {
  if (count) return static_cast<long long>(value);
  return value;
}

}  // namespace

void to_json(ordered_json& j, const BenchmarkResults& results) {
  j = ordered_json::object();
  j["background_load"] = outcome_json(results.background_load);
  j["windows_services"] = outcome_json(results.windows_services);
  j["timer_resolution"] = outcome_json(results.timer_resolution);
  j["startup_apps"] = outcome_json(results.startup_apps);
  j["gpu_shader_cache"] = outcome_json(results.gpu_shader_cache);
  j["temp_files"] = outcome_json(results.temp_files);
  j["network_bottlenecks"] = outcome_json(results.network_bottlenecks);
  j["ram"] = outcome_json(results.ram);
}

BenchmarkResults benchmark_results_from_json(const ordered_json& j) {
  return {outcome_from<BackgroundLoad>(j, "background_load"),
          outcome_from<WindowsServices>(j, "windows_services"),
          outcome_from<TimerFigures>(j, "timer_resolution"),
          outcome_from<StartupFigures>(j, "startup_apps"),
          outcome_from<FolderFigures>(j, "gpu_shader_cache"),
          outcome_from<FolderFigures>(j, "temp_files"),
          outcome_from<NetworkFigures>(j, "network_bottlenecks"),
          outcome_from<RamFigures>(j, "ram")};
}

const MetricChange* BenchmarkComparison::find(std::string_view key) const {
  const auto it = std::ranges::find(metrics, key, &MetricChange::key);
  return it == metrics.end() ? nullptr : &*it;
}

void to_json(ordered_json& j, const BenchmarkComparison& comparison) {
  j = ordered_json::object();
  for (const auto& metric : comparison.metrics) {
    const MetricRow* row = metric_row(metric.key);
    const bool count = row != nullptr && row->decimals < 0;
    const bool pct_count = row == nullptr || !row->has_pct;
    ordered_json record = ordered_json::object();
    record["before"] = number_json(metric.before, count);
    record["after"] = number_json(metric.after, count);
    record["diff"] = number_json(metric.diff, count);
    record["pct"] = number_json(metric.pct, pct_count);
    record["unit"] = metric.unit;
    record["better"] = metric.better;
    j[metric.key] = std::move(record);
  }
}

BenchmarkComparison benchmark_comparison_from_json(const ordered_json& j) {
  BenchmarkComparison comparison;
  if (!j.is_object()) return comparison;
  for (const auto& row : kMetrics) {
    const auto it = j.find(row.key);
    if (it == j.end()) continue;
    const auto before = json_number(*it, "before");
    const auto after = json_number(*it, "after");
    const auto diff = json_number(*it, "diff");
    if (!before || !after || !diff) continue;
    comparison.metrics.push_back({std::string(row.key), *before, *after, *diff,
                                  json_number(*it, "pct").value_or(0),
                                  json_string(*it, "unit").value_or(std::string(row.unit)),
                                  json_string(*it, "better").value_or(std::string(row.better))});
  }
  return comparison;
}

BenchmarkProbes timer_tool_probes(platform::Windows& windows) {
  return {.timer = [&windows] {
    TimerResolution tool(windows);
    TimerReading reading{tool.get_current_resolution(), std::nullopt};
    const SleepPrecisionResult measured = tool.measure_sleep_precision(7, 1.0);
    if (measured.success) reading.average_sleep_ms = measured.average_ms;
    return reading;
  }};
}

GamingBenchmark::GamingBenchmark(optimizers::Torvane& optimizer, platform::Windows& windows)
    : GamingBenchmark(optimizer, windows, timer_tool_probes(windows)) {}

GamingBenchmark::GamingBenchmark(optimizers::Torvane& optimizer, platform::Windows& windows,
                                 BenchmarkProbes probes)
    : optimizer_(optimizer), windows_(windows), probes_(std::move(probes)) {}

BenchmarkResults GamingBenchmark::run_all(const BenchmarkProgressCallback& progress_callback) {
  BenchmarkResults results;
  int index = 0;
  const auto run = [&](std::string_view key, auto& outcome, auto test) {
    if (progress_callback) progress_callback(std::string(key), index * 100 / 8);
    ++index;
    try {
      outcome.figures = (this->*test)();
    } catch (const std::exception& e) {
      logger()->warn("Benchmark test '{}' failed: {}", key, e.what());
      outcome.error = e.what();
    }
  };
  run("background_load", results.background_load, &GamingBenchmark::test_background_load);
  run("windows_services", results.windows_services, &GamingBenchmark::test_windows_services);
  run("timer_resolution", results.timer_resolution, &GamingBenchmark::test_timer_resolution);
  run("startup_apps", results.startup_apps, &GamingBenchmark::test_startup_apps);
  run("gpu_shader_cache", results.gpu_shader_cache, &GamingBenchmark::test_gpu_shader_cache);
  run("temp_files", results.temp_files, &GamingBenchmark::test_temp_files);
  run("network_bottlenecks", results.network_bottlenecks,
      &GamingBenchmark::test_network_bottlenecks);
  run("ram", results.ram, &GamingBenchmark::test_ram);
  if (progress_callback) progress_callback("done", 100);
  return results;
}

BackgroundLoad GamingBenchmark::test_background_load() {
  const auto processes = windows_.processes().list_processes();
  if (!processes) throw std::runtime_error("the process list cannot be read");
  return {static_cast<int>(processes->size())};
}

WindowsServices GamingBenchmark::test_windows_services() {
  const auto services = windows_.system().services();
  if (!services) throw std::runtime_error("the services cannot be listed");
  return {static_cast<int>(std::ranges::count(*services, true, &platform::ServiceEntry::running))};
}

TimerFigures GamingBenchmark::test_timer_resolution() {
  TimerFigures figures;
  try {
    const TimerReading reading = probes_.timer ? probes_.timer() : TimerReading{};
    figures.current_ms = round_half_even(reading.current_ms.value_or(kDefaultTimerMs), 2);
    figures.actual_precision_ms =
        round_half_even(reading.average_sleep_ms.value_or(kDefaultTimerMs), 2);
  } catch (const std::exception& e) {
    logger()->warn("Timer test could not measure: {}", e.what());
  }
  return figures;
}

StartupFigures GamingBenchmark::test_startup_apps() {
  auto& registry = windows_.registry();
  std::set<std::string> disabled;
  for (const Hive hive : {Hive::current_user, Hive::local_machine}) {
    const auto approvals = registry.values(hive, kApprovedKey);
    if (!approvals.ok()) continue;
    for (const auto& value : approvals.value) {
      const auto bytes = value.value.as<std::vector<std::uint8_t>>();
      if (value.value.type == platform::RegType::binary && bytes && !bytes->empty() &&
          bytes->front() == kApprovedDisabled) {
        disabled.insert(ascii_lower(value.name));
      }
    }
  }
  std::set<std::string> enabled;
  for (const Hive hive : {Hive::current_user, Hive::local_machine}) {
    const auto values = registry.values(hive, kRunKey);
    if (!values.ok()) continue;
    for (const auto& value : values.value) {
      if (!disabled.contains(ascii_lower(value.name))) enabled.insert(ascii_lower(value.name));
    }
  }
  const auto app_data = windows_.system().environment("APPDATA");
  if (app_data && !app_data->empty()) {
    auto& files = windows_.files();
    const std::string folder = fmt::format("{}\\{}", *app_data, kStartupBelowAppData);
    for (const auto& entry :
         files.list_directory(folder).value_or(std::vector<platform::DirEntry>{})) {
      const std::string name = ascii_lower(entry.name);
      if (entry.kind == platform::EntryKind::directory || name.ends_with(kDisabledSuffix) ||
          std::ranges::find(kNotStartupEntries, name) != kNotStartupEntries.end() ||
          !files.is_file(fmt::format("{}\\{}", folder, entry.name))) {
        continue;
      }
      enabled.insert("folder:" + name);
    }
  }
  return {static_cast<int>(enabled.size())};
}

FolderFigures GamingBenchmark::test_gpu_shader_cache() {
  return {megabytes(sum_folders(windows_.files(), optimizer_._shader_cache_locations()), 1)};
}

FolderFigures GamingBenchmark::test_temp_files() {
  return {megabytes(sum_folders(windows_.files(), optimizer_._temp_file_locations()), 1)};
}

bool GamingBenchmark::nagle_optimised() {
  auto& registry = windows_.registry();
  if (read_registry<std::uint32_t>(registry, Hive::local_machine, kTcpip, "TCPNoDelay", 0) == 1) {
    return true;
  }
  const auto interfaces = registry.subkeys(Hive::local_machine, kTcpipInterfaces);
  if (!interfaces.ok()) return false;
  for (const auto& name : interfaces.value) {
    const auto values =
        registry.values(Hive::local_machine, fmt::format("{}\\{}", kTcpipInterfaces, name));
    if (!values.ok()) return false;  // a subkey that cannot be opened ends the search
    for (const auto& value : values.value) {
      if (ascii_lower(value.name) == "tcpnodelay" && value.value.as<std::uint32_t>() == 1u)
        return true;
    }
  }
  return false;
}

bool GamingBenchmark::tcp_optimised() {
  auto& registry = windows_.registry();
  const auto holding = std::ranges::count_if(kTcpValues, [&](const TcpValue& value) {
    const auto read = read_registry(registry, Hive::local_machine, kTcpip, value.name);
    return read && read->as<std::uint32_t>() == value.optimised;
  });
  return holding >= 2;
}

bool GamingBenchmark::throttling_optimised() {
  // An unsigned DWORD: 0xFFFFFFFF switches the throttling off.
  const auto value = read_registry(windows_.registry(), Hive::local_machine, kSystemProfile,
                                   "NetworkThrottlingIndex");
  return value && value->as<std::uint32_t>() == kThrottlingOff;
}

NetworkFigures GamingBenchmark::test_network_bottlenecks() {
  const auto optimised = [](const char* name, const auto& check) {
    try {
      return check();
    } catch (const std::exception& e) {
      logger()->warn("Network check {} failed: {}", name, e.what());
      return false;
    }
  };
  int bottlenecks = 0;
  bottlenecks += !optimised("Nagle", [this] { return nagle_optimised(); });
  bottlenecks += !optimised("TCP", [this] { return tcp_optimised(); });
  bottlenecks += !optimised("auto-tuning", [this] {
    // The level as a PowerShell enum name, the same in every display language; unknown counts.
    return optimizers::read_autotuning_level(windows_.processes()) ==
           optimizers::AutoTuningLevel::disabled;
  });
  bottlenecks += !optimised("throttling", [this] { return throttling_optimised(); });
  return {bottlenecks};
}

RamFigures GamingBenchmark::test_ram() {
  const auto memory = windows_.load().memory();
  if (!memory) throw std::runtime_error("the memory figures cannot be read");
  return {megabytes(memory->available_bytes, 1), memory_percent_used(*memory),
          megabytes(memory->total_bytes, 1)};
}

BenchmarkComparison GamingBenchmark::compare(const BenchmarkResults& before,
                                             const BenchmarkResults& after) {
  BenchmarkComparison comparison;
  for (const auto& row : kMetrics) {
    const auto was = row.value(before);
    const auto now = row.value(after);
    if (!was || !now) continue;
    MetricChange change{
        std::string(row.key),  rounded(*was, row.decimals), rounded(*now, row.decimals), 0, 0,
        std::string(row.unit), std::string(row.better)};
    change.diff = rounded(change.after - change.before, row.decimals);
    if (row.has_pct && change.before > 0) {
      change.pct = round_half_even(change.diff / change.before * 100.0, 1);
    }
    comparison.metrics.push_back(std::move(change));
  }
  return comparison;
}

int GamingBenchmark::calculate_score(const BenchmarkResults& results) {
  int score = 0;
  if (results.ram.figures) {
    // In tenths of a percent, so no binary fraction decides a boundary.
    const auto free_tenths =
        1000 - static_cast<long long>(std::llround(results.ram.figures->percent_used * 10));
    score += static_cast<int>(std::clamp(free_tenths / 20, 0LL, 25LL));
  }
  if (results.network_bottlenecks.figures) {
    const int bottlenecks = std::clamp(results.network_bottlenecks.figures->bottleneck_count, 0, 4);
    score += 25 * (4 - bottlenecks) / 4;
  }
  if (results.timer_resolution.figures) {
    const auto hundredths = std::llround(results.timer_resolution.figures->current_ms * 100);
    if (hundredths <= 50) {
      score += 20;
    } else if (hundredths < 1560) {
      score += static_cast<int>(2 * (1560 - hundredths) / 151);
    }
  }
  if (results.background_load.figures) {
    const int processes = results.background_load.figures->process_count;
    if (processes <= 150) {
      score += 30;
    } else if (processes < 350) {
      score += 30 * (350 - processes) / 200;
    }
  }
  return std::min(score, 100);
}

int improvement_percent(int before, int after) {
  return (after - before) * 100 / std::max(before, 1);
}

}  // namespace utils

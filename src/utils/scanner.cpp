#include "utils/scanner.h"

#include <array>
#include <exception>
#include <future>
#include <stdexcept>

#include "utils/folder_sizes.h"
#include "utils/logging.h"
#include "utils/numbers.h"
#include "utils/scoring.h"
#include "utils/system_stats.h"
#include "utils/timer_resolution.h"

namespace utils {
namespace {

using std::chrono::milliseconds;

constexpr std::uint64_t kTempWalkMaxBytes = std::uint64_t{2} << 30;
constexpr milliseconds kTempWalkMaxTime{500};

std::shared_ptr<spdlog::logger> logger() {
  static const auto instance = get_logger("scanner");
  return instance;
}

long long whole_ms(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration_cast<milliseconds>(elapsed).count();
}

bool in_force(const SwitchStates& states, std::string_view key) {
  const auto it = states.find(key);
  return it != states.end() && it->second;
}

template <std::size_t N>
int count_in_force(const std::optional<SwitchStates>& states,
                   const std::array<IssueRow, N>& table) {
  if (!states) return 0;
  int count = 0;
  for (const auto& row : table) count += in_force(*states, row.key) ? 1 : 0;
  return count;
}

template <std::size_t N>
void add_open_rows(const SwitchStates& states, const std::array<IssueRow, N>& table,
                   std::string_view category, std::vector<Issue>& issues) {
  for (const auto& row : table) {
    if (!in_force(states, row.key)) issues.push_back(option_issue(row, category));
  }
}

bool is_windows_11_only(std::string_view key) {
  return key == "disable_copilot" || key == "disable_recall";
}

}  // namespace

// One row of the check table. `key` names the check in the record of its failure; a check
// without a failure text handles its own failures.
struct SystemScanner::Check {
  std::string_view key;
  std::string_view label;
  int percent;
  std::string_view category;
  void (SystemScanner::*run)(std::vector<Issue>&);
  std::string_view failure_text;
};

namespace {

using Check = SystemScanner::Check;

const std::array<Check, 6> kChecks = {{
    {"quick", "Quick Optimize", 15, "quick", &SystemScanner::_scan_quick_options,
     "Quick optimize scan failed"},
    {"startup", "Startup Apps", 25, "quick", &SystemScanner::_scan_startup_apps,
     "Startup apps scan failed"},
    {"debloat", "Debloat", 40, "debloat", &SystemScanner::_scan_debloat_options,
     "Debloat scan failed"},
    {"full", "Full Optimize", 60, "full", &SystemScanner::_scan_full_options,
     "Full optimize scan failed"},
    {"timer", "Timer Resolution", 80, "timer", &SystemScanner::_scan_timer_options,
     "Timer scan failed"},
    {"system", "System Resources", 95, "system", &SystemScanner::_scan_system_resources,
     "Scan task System Resources failed"},
}};

}  // namespace

void to_json(nlohmann::ordered_json& j, const ScanResult& result) {
  j = nlohmann::ordered_json::object();
  j["overall_score"] = result.overall_score;
  j["issues"] = nlohmann::ordered_json::array();
  for (const auto& issue : result.issues) j["issues"].push_back(issue);
  j["issue_count"] = result.issue_count;
  j["debloat_applied"] = result.debloat_applied;
}

ScanProbes engine_probes(optimizers::Torvane& optimizer,
                         std::function<bool()> has_timer_persistence) {
  ScanProbes probes;
  probes.quick_states = [&optimizer] { return optimizer.get_quick_optimize_states(); };
  probes.full_states = [&optimizer] { return optimizer.get_full_optimize_states(); };
  probes.debloat_states = [&optimizer] { return optimizer.get_nuclear_service_states(); };
  probes.startup_apps = [&optimizer] {
    auto apps = optimizer.read_startup_apps();
    if (!apps) throw std::runtime_error("the Startup folder cannot be listed");
    return *std::move(apps);
  };
  probes.is_win11 = [&optimizer] { return optimizer.is_win11(); };
  probes.has_timer_persistence = [test = std::move(has_timer_persistence)] {
    if (!test) throw std::runtime_error("TimerResolution not available");
    return test();
  };
  return probes;
}

SystemScanner::SystemScanner(optimizers::Torvane& optimizer, platform::Windows& windows)
    : timer_(std::make_unique<TimerResolution>(windows)),
      probes_(engine_probes(optimizer,
                            [timer = timer_.get()] { return timer->has_startup_shortcut(); })),
      windows_(windows) {}

SystemScanner::SystemScanner(ScanProbes probes, platform::Windows& windows)
    : probes_(std::move(probes)), windows_(windows) {}

SystemScanner::~SystemScanner() = default;

void SystemScanner::clear_scan_state() {
  quick_states_.reset();
  full_states_.reset();
  debloat_states_.clear();
  timer_installed_ = false;
  startup_count_ = 0;
  startup_failed_ = false;
}

ScanResult SystemScanner::scan(const optimizers::ProgressCallback& progress_callback) {
  clear_scan_state();
  auto& clock = windows_.clock();
  const auto started = clock.now();
  std::vector<std::future<CheckOutcome>> running;
  bool pool_failed = false;
  try {
    for (const Check& check : kChecks) {
      running.push_back(
          std::async(std::launch::async, [this, &check] { return _run_scan_task(check); }));
    }
  } catch (const std::exception& e) {
    logger()->error("Scan failed: {}", e.what());
    pool_failed = true;
  }
  std::vector<CheckOutcome> outcomes;
  for (auto& answer : running) outcomes.push_back(answer.get());
  logger()->info("BENCHMARK: Total scan took {}ms", whole_ms(clock.now() - started));

  ScanResult result;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    for (auto& issue : outcomes[i].issues) result.issues.push_back(std::move(issue));
    if (progress_callback && !outcomes[i].failed) {
      progress_callback(std::string(kChecks[i].label), kChecks[i].percent);
    }
  }
  if (progress_callback && !pool_failed) progress_callback("Complete", 100);

  result.overall_score = _calculate_gaming_score();
  for (const auto& [key, on] : debloat_states_)
    result.debloat_applied = result.debloat_applied || on;
  for (const auto& issue : result.issues) {
    if (is_failed_check(issue)) continue;
    if (issue.category != "debloat" || issue.fix_action == kFixRemoveBloatware)
      ++result.issue_count;
  }
  return result;
}

SystemScanner::CheckOutcome SystemScanner::_run_scan_task(const Check& check) {
  auto& clock = windows_.clock();
  const auto started = clock.now();
  CheckOutcome outcome;
  try {
    (this->*check.run)(outcome.issues);
  } catch (const std::exception& e) {
    logger()->error("{}: {}", check.failure_text, e.what());
    outcome.failed = true;
    if (check.key == "startup") startup_failed_ = true;
    outcome.issues.push_back(failed_check_issue(check.key, check.category, check.label, e.what()));
  }
  logger()->info("BENCHMARK: {} took {}ms", check.label, whole_ms(clock.now() - started));
  return outcome;
}

void SystemScanner::_scan_quick_options(std::vector<Issue>& issues) {
  quick_states_ = probes_.quick_states();
  add_open_rows(*quick_states_, QUICK_OPTIONS, "quick", issues);
}

void SystemScanner::_scan_full_options(std::vector<Issue>& issues) {
  full_states_ = probes_.full_states();
  add_open_rows(*full_states_, FULL_OPTIONS, "full", issues);
}

void SystemScanner::_scan_startup_apps(std::vector<Issue>& issues) {
  for (const auto& app : probes_.startup_apps()) {
    if (app.recommendation != "disable" || !app.enabled) continue;
    issues.push_back(startup_issue(app));
    ++startup_count_;
  }
}

void SystemScanner::_scan_debloat_options(std::vector<Issue>& issues) {
  const SwitchStates states = probes_.debloat_states();
  const bool win11 = probes_.is_win11();
  for (const auto& row : DEBLOAT_REVERSIBLE_OPTIONS) {
    if (!win11 && is_windows_11_only(row.key)) continue;
    const bool on = in_force(states, row.key);
    debloat_states_[std::string(row.key)] = on;
    if (!on) issues.push_back(option_issue(row, "debloat"));
  }
}

void SystemScanner::_scan_timer_options(std::vector<Issue>& issues) {
  timer_installed_ = probes_.has_timer_persistence();
  if (!timer_installed_) issues.push_back(timer_issue());
}

void SystemScanner::_scan_system_resources(std::vector<Issue>& issues) {
  auto& load = windows_.load();
  try {
    const auto memory = load.memory();
    if (!memory) throw std::runtime_error("memory figures unavailable");
    for (auto& issue : memory_issues(memory_percent_used(*memory))) issues.push_back(issue);
  } catch (const std::exception& e) {
    logger()->debug("Memory check failed: {}", e.what());
  }
  try {
    const auto disk = load.disk_usage("C:\\");
    if (!disk || disk->total_bytes == 0) throw std::runtime_error("drive C: unavailable");
    const double free_share = 100.0 - disk_percent_used(*disk);
    for (auto& issue : disk_issues(free_share, static_cast<double>(disk->free_bytes))) {
      issues.push_back(issue);
    }
  } catch (const std::exception& e) {
    logger()->debug("Disk check failed: {}", e.what());
  }
  try {
    for (auto& issue : temp_issues(static_cast<double>(temp_folder_bytes()))) {
      issues.push_back(issue);
    }
  } catch (const std::exception& e) {
    logger()->debug("Temp check failed: {}", e.what());
  }
}

std::uint64_t SystemScanner::temp_folder_bytes() {
  const auto temp = windows_.system().environment("TEMP");
  auto& files = windows_.files();
  if (!temp || temp->empty() || !files.is_directory(*temp)) return 0;
  auto& clock = windows_.clock();
  const auto started = clock.now();
  return sum_folder(files, *temp,
                    [&](std::uint64_t bytes) {
                      return bytes > kTempWalkMaxBytes || clock.now() - started > kTempWalkMaxTime;
                    })
      .bytes;
}

int SystemScanner::_calculate_gaming_score() const {
  return gaming_score({
      .quick_open = QUICK_TOTAL - count_in_force(quick_states_, QUICK_OPTIONS),
      .full_open = FULL_TOTAL - count_in_force(full_states_, FULL_OPTIONS),
      .timer_open = !timer_installed_,
      .startup_to_disable = startup_failed_ ? FAILED_STARTUP_COST : startup_count_,
  });
}

}  // namespace utils

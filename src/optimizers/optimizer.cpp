#include "optimizers/optimizer.h"

#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "utils/logging.h"
#include "utils/registry.h"

namespace optimizers {
namespace {

void report(const ProgressCallback& callback, const std::string& label, int percent) {
  if (callback) callback(label, percent);
}

int percent_of(std::size_t i, std::size_t n) { return static_cast<int>(i * 100 / n); }

// Runs one step of the scan-driven run, turning a failure that escapes it into a warning.
template <class Step>
std::optional<bool> guarded(Step step, std::string_view warning) {
  try {
    return step();
  } catch (const std::exception& e) {
    logger()->warn("{}: {}", warning, e.what());
    return std::nullopt;
  }
}

std::string text_field(const nlohmann::json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool bool_field(const nlohmann::json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

void to_json(nlohmann::json& j, const OptimizationResult& result) {
  j = {{"success", result.success}, {"applied", result.applied}, {"errors", result.errors}};
  if (result.dns_benchmark) {
    auto list = nlohmann::json::array();
    for (const auto& e : *result.dns_benchmark) list.push_back({e.provider, e.latency});
    j["dns_benchmark"] = std::move(list);
  }
  if (result.dns_selected) {
    j["dns_selected"] = {{"provider", result.dns_selected->provider},
                         {"label", result.dns_selected->label},
                         {"latency", result.dns_selected->latency}};
  }
  if (result.message) j["message"] = *result.message;
}

void to_json(nlohmann::json& j, const OptimizeAllResult& result) {
  j = {{"success", result.success},
       {"applied", result.applied},
       {"errors", result.errors},
       {"total_fixed", result.total_fixed},
       {"total_errors", result.total_errors}};
}

Torvane::Torvane(platform::Windows& windows, utils::WindowsVersion& version,
                 TimerResolver* timer_resolver)
    : SystemAccess(windows), version_(version), _timer_resolver(timer_resolver) {
  if (_timer_resolver == nullptr) logger()->warn("TimerResolution not available for fixes");
}

OptimizationResult Torvane::_execute_actions(const std::vector<LabelledAction>& actions,
                                             const ProgressCallback& progress_callback) {
  std::lock_guard guard(_lock);
  struct RunThread {
    std::atomic<std::thread::id>& owner;
    explicit RunThread(std::atomic<std::thread::id>& o) : owner(o) {
      owner = std::this_thread::get_id();
    }
    ~RunThread() { owner = std::thread::id(); }
  } run_thread(_run_thread);
  std::vector<std::string> applied;
  std::vector<std::string> failed;
  _progress_callback = progress_callback;
  _dns_benchmark_results.reset();
  _dns_selected.reset();
  const std::size_t n = actions.size();
  logger()->info("Executing {} actions...", n);

  for (std::size_t i = 0; i < n; ++i) {
    const auto& [label, operation] = actions[i];
    logger()->info("Starting action {}/{}: {}", i + 1, n, label);
    _current_progress = percent_of(i, n);
    report(progress_callback, label, _current_progress);
    try {
      if (operation()) {
        applied.push_back(label);
        logger()->info("Action completed successfully: {}", label);
      } else {
        failed.push_back(label);
        logger()->warn("Action returned False: {}", label);
      }
    } catch (const std::exception& e) {
      logger()->error("Optimization error in {}: {}", label, e.what());
      failed.push_back(label);
    }
  }
  _progress_callback = nullptr;
  _current_progress = 0;

  if (has_pending_elevated()) {
    report(progress_callback, "Applying registry changes (admin)...", 99);
    if (!_flush_elevated_operations()) failed.emplace_back(kAdminPrivilegesError);
  }
  report(progress_callback, "Complete!", 100);
  logger()->info("Execution complete. Applied: {}, Errors: {}", applied.size(), failed.size());

  applied_optimizations = applied;
  errors = failed;
  OptimizationResult result;
  result.success = failed.empty();
  result.applied = std::move(applied);
  result.errors = std::move(failed);
  if (_dns_benchmark_results && !_dns_benchmark_results->empty()) {
    result.dns_benchmark = std::move(_dns_benchmark_results);
  }
  if (_dns_selected) result.dns_selected = std::move(_dns_selected);
  _dns_benchmark_results.reset();
  _dns_selected.reset();
  return result;
}

OptimizeAllResult Torvane::optimize_all(const std::vector<nlohmann::json>& issues,
                                        const ProgressCallback& progress_callback) {
  OptimizeAllResult result;
  std::vector<const nlohmann::json*> fixable;
  for (const auto& issue : issues) {
    if (issue.is_object() && bool_field(issue, "fixable")) fixable.push_back(&issue);
  }
  const std::size_t n = fixable.size();
  std::vector<std::string> deferred;  // fixes whose changes wait for the elevated batch
  for (std::size_t i = 0; i < n; ++i) {
    const std::string title = text_field(*fixable[i], "title");
    const std::string fix_action = text_field(*fixable[i], "fix_action");
    report(progress_callback, title.empty() ? "Optimizing..." : title, percent_of(i, n));
    if (fix_action.empty()) continue;
    const std::string entry = title.empty() ? fix_action : title;
    const std::size_t queued = pending_elevated().size();
    const bool applied = _apply_fix(fix_action);
    (applied ? result.applied : result.errors).push_back(entry);
    if (!applied) {
      result.failed_fixes.push_back(fix_action);
    } else if (pending_elevated().size() > queued) {
      deferred.push_back(fix_action);
    }
  }

  if (_timer_resolver != nullptr) {
    report(progress_callback, "Setting timer resolution...", 93);
    // The system-wide value goes through the engine's write, so that a refusal waits for the
    // run's one elevated batch instead of asking on its own.
    (void)guarded([this] { return _enable_global_timer_requests(); },
                  "Global timer requests during optimize");
    const auto set =
        guarded([this] { return _timer_resolver->set_timer_resolution(0.5, true, false); },
                "Timer resolution during optimize");
    if (set.value_or(false)) result.applied.emplace_back("Timer resolution 0.5ms");
  }
  report(progress_callback, "Cleaning temp files...", 95);
  if (guarded([this] { return _clean_temp_files(); }, "Temp cleanup during optimize")) {
    result.applied.emplace_back("Clean temp files");
  }
  report(progress_callback, "Cleaning shader caches...", 97);
  if (guarded([this] { return _clear_shader_cache(); }, "Shader cleanup during optimize")) {
    result.applied.emplace_back("Clean shader caches");
  }

  if (has_pending_elevated()) {
    logger()->info("Flushing {} elevated registry operations...", pending_elevated().size());
    report(progress_callback, "Applying registry changes (admin)...", 99);
    if (!_flush_elevated_operations()) {
      result.errors.emplace_back(kAdminPrivilegesError);
      result.failed_fixes.insert(result.failed_fixes.end(), deferred.begin(), deferred.end());
    }
  }
  report(progress_callback, "Complete", 100);
  result.success = result.errors.empty();
  result.total_fixed = static_cast<int>(result.applied.size());
  result.total_errors = static_cast<int>(result.errors.size());
  return result;
}

bool Torvane::_apply_fix(const std::string& fix_action) {
  constexpr std::string_view kStartupPrefix = "startup_app_disable:";
  if (fix_action.starts_with(kStartupPrefix)) {
    try {
      const auto record = nlohmann::ordered_json::parse(fix_action.substr(kStartupPrefix.size()));
      const auto app = startup_app_from_json(record);
      if (!app) throw std::invalid_argument("the startup entry lacks name, path or location");
      const auto [success, message] = set_startup_app_enabled(*app, false);
      logger()->info("Disabled startup app '{}': {}", app->name, message);
      return success;
    } catch (const std::exception& e) {
      logger()->error("Failed to disable startup app from action '{}': {}", fix_action, e.what());
      return false;
    }
  }
  const auto fix = find_fix(fix_action);
  if (!fix) {
    logger()->warn("Unknown action: {}", fix_action);
    return false;
  }
  try {
    return fix(*this);
  } catch (const std::exception& e) {
    logger()->error("Failed to apply {}: {}", fix_action, e.what());
    return false;
  }
}

bool Torvane::in_action_run() const noexcept {
  return _run_thread.load() == std::this_thread::get_id();
}

std::uint32_t Torvane::_read_dword(Hive hive, std::string_view path, std::string_view name,
                                   std::uint32_t fallback) {
  return utils::read_registry<std::uint32_t>(windows_.registry(), hive, path, name, fallback);
}

std::optional<std::uint32_t> Torvane::_read_dword_or_absent(Hive hive, std::string_view path,
                                                            std::string_view name,
                                                            std::uint32_t absent) {
  const auto value = utils::read_registry(windows_.registry(), hive, path, name);
  return value ? value->as<std::uint32_t>() : absent;
}

std::string Torvane::_read_text(Hive hive, std::string_view path, std::string_view name,
                                std::string fallback) {
  const auto value = utils::read_registry(windows_.registry(), hive, path, name);
  if (!value) return fallback;
  if (const auto number = value->as<std::uint32_t>()) return std::to_string(*number);
  if (auto text = value->as<std::string>()) return *std::move(text);
  return fallback;
}

}  // namespace optimizers

// The background booster's boosts and its watcher.
#include "auto_booster_service/auto_booster_service.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "utils/booster/booster_tables.h"
#include "utils/booster/service_control.h"
#include "utils/encoding.h"
#include "utils/logging.h"

namespace auto_booster {
namespace {

using namespace std::chrono_literals;
using booster::setting_bool;
using booster::setting_list;
using nlohmann::ordered_json;
using utils::ascii_lower;
using Status = platform::ProcessStartWatch::Status;
using booster::kEventWait;
using booster::kKilledExitCode;
using booster::kPauseAfterError;

std::shared_ptr<spdlog::logger> logger() { return utils::get_logger("auto_booster_service"); }

std::string folder_of(const std::optional<std::string>& executable) {
  if (!executable) return {};
  return executable->substr(0, executable->find_last_of('\\') + 1);
}

// Appends each name the list does not hold yet, ignoring case, as it was shown.
void append_new(ordered_json& settings, const char* key, const std::vector<std::string>& names) {
  auto list = setting_list(settings, key);
  for (const auto& name : names) {
    if (!booster::contains_ignoring_case(list, name)) list.push_back(name);
  }
  settings[key] = list;
}

}  // namespace

AutoBoosterService::AutoBoosterService(platform::Windows& windows, booster::ConfigStore& config,
                                       ServiceUi* ui)
    : windows_(windows),
      config_(config),
      ui_(ui),
      folders_(windows, booster::Engine::background),
      rules_(booster::Engine::background, folders_),
      program_folder_(folder_of(booster::service_executable(windows))) {}

AutoBoosterService::~AutoBoosterService() {
  if (wmi_thread_.joinable()) wmi_thread_.detach();
}

bool AutoBoosterService::_is_game_process(std::string_view name,
                                          const std::optional<std::string>& path) const {
  return rules_.is_game(settings(), name, path);
}

bool AutoBoosterService::_is_protected(std::string_view name) const {
  return rules_.is_protected(settings(), name);
}

bool AutoBoosterService::_should_kill_predefined(std::string_view name) const {
  return rules_.should_kill_predefined(settings(), name);
}

bool AutoBoosterService::_may_touch(const platform::ProcessEntry& entry) {
  {
    std::lock_guard guard(state_lock_);
    if (current_game_pid_ == entry.pid) return false;
    if (current_game_ && ascii_lower(*current_game_) == ascii_lower(entry.name)) return false;
  }
  return !entry.name.empty() && windows_.processes().is_own_process(entry.pid);
}

std::optional<double> AutoBoosterService::_memory_mb(std::uint32_t pid) {
  return booster::process_memory_mb(windows_.processes(), pid);
}

std::vector<Candidate> AutoBoosterService::_get_aggressive_candidates() {
  const auto current = settings();
  const auto remembered_kill = setting_list(current, "remembered_kill");
  std::vector<Candidate> candidates;
  const auto list = windows_.processes().list_processes();
  for (const auto& entry : list.value_or(std::vector<platform::ProcessEntry>{})) {
    if (!_may_touch(entry) || rules_.is_protected(current, entry.name)) continue;
    const auto ram = _memory_mb(entry.pid);
    if (!ram || !rules_.qualifies_aggressive(current, entry.name, *ram)) continue;
    candidates.push_back({entry.name, entry.pid, windows_.processes().process_path(entry.pid), *ram,
                          booster::contains_ignoring_case(remembered_kill, entry.name)});
  }
  std::ranges::stable_sort(candidates, std::greater<>(), &Candidate::ram_mb);
  return candidates;
}

bool AutoBoosterService::_close_candidate(const Candidate& candidate, BoostTotals& totals) {
  if (!windows_.processes().terminate(candidate.pid, kKilledExitCode)) return false;
  killed_processes_.push_back({candidate.name, candidate.exe, candidate.ram_mb});
  totals.freed_mb += candidate.ram_mb;
  totals.measured = true;
  ++totals.count;
  return true;
}

void AutoBoosterService::_kill_aggressive(const std::string& game_name, BoostTotals& totals,
                                          std::unique_lock<std::mutex>& boost) {
  std::vector<Candidate> asked;
  for (const auto& candidate : _get_aggressive_candidates()) {
    if (!candidate.auto_kill) {
      asked.push_back(candidate);
    } else if (_close_candidate(candidate, totals)) {
      logger()->debug("Auto-killed (remembered): {}", candidate.name);
    }
  }
  if (asked.empty() || ui_ == nullptr) return;
  ProcessConfirmationDialog dialog(asked, game_name);
  // The dialog waits for the user; Exit from the tray may run meanwhile.
  boost.unlock();
  const auto answer = ui_->confirm_processes(dialog);
  boost.lock();
  if (!answer || _stopping()) return;
  for (const auto& candidate : asked) {
    if (std::ranges::find(answer->kill, candidate.name) == answer->kill.end()) continue;
    if (_close_candidate(candidate, totals)) logger()->debug("Killed: {}", candidate.name);
  }
  if (answer->remember) _remember_choices(*answer);
}

void AutoBoosterService::_remember_choices(const ConfirmationAnswer& answer) {
  config_.update([answer](booster::BoosterConfig& config) {
    append_new(config["settings"], "remembered_kill", answer.kill);
    append_new(config["settings"], "remembered_whitelist", answer.whitelist);
  });
}

void AutoBoosterService::_kill_predefined(BoostTotals& totals) {
  const auto current = settings();
  auto& processes = windows_.processes();
  std::set<std::string> recorded;
  const auto list = processes.list_processes();
  for (const auto& entry : list.value_or(std::vector<platform::ProcessEntry>{})) {
    if (!_may_touch(entry) || !rules_.should_kill_predefined(current, entry.name)) continue;
    if (recorded.contains(ascii_lower(entry.name))) {
      if (processes.terminate(entry.pid, kKilledExitCode)) ++totals.count;
      continue;
    }
    const auto ram = _memory_mb(entry.pid);
    if (!ram) continue;  // gone or denied
    const auto path = processes.process_path(entry.pid);
    if (!processes.terminate(entry.pid, kKilledExitCode)) continue;
    if (path) {
      killed_processes_.push_back({entry.name, path, *ram});
      recorded.insert(ascii_lower(entry.name));
    }
    totals.freed_mb += *ram;
    totals.measured = true;
    ++totals.count;
    logger()->debug("Killed: {}", entry.name);
  }
}

void AutoBoosterService::_record_boost(const std::string& game_name, const BoostTotals& totals) {
  config_.update([game_name, totals](booster::BoosterConfig& config) {
    booster::add_boost_to_stats(config, game_name, totals.freed_mb, totals.measured);
  });
}

void AutoBoosterService::_activate_boost(const std::string& game_name) {
  std::unique_lock boost(boost_lock_);
  {
    std::lock_guard guard(state_lock_);
    if (boost_active_) return;
  }
  logger()->info("Activating boost for: {}", game_name);
  killed_processes_.clear();
  BoostTotals totals;
  if (setting_bool(settings(), "aggressive_mode", false)) {
    _kill_aggressive(game_name, totals, boost);
  } else {
    _kill_predefined(totals);
  }
  {
    std::lock_guard guard(state_lock_);
    boost_active_ = true;
  }
  if (_stopping()) {
    // stop() has passed its boost end already: start again what this boost closed.
    boost.unlock();
    _deactivate_boost();
    return;
  }
  _record_boost(game_name, totals);
  logger()->info("Boost activated: {} processes, {:.0f} MB freed", totals.count, totals.freed_mb);
  _set_tooltip();
}

void AutoBoosterService::_deactivate_boost() {
  std::lock_guard boost(boost_lock_);
  std::vector<KilledProcess> records;
  {
    std::lock_guard guard(state_lock_);
    if (!boost_active_) return;
    is_restoring_ = true;
    boost_active_ = false;
    current_game_.reset();
    current_game_pid_.reset();
    game_process_.reset();
  }
  logger()->info("Deactivating boost");
  records = std::exchange(killed_processes_, {});
  int restored = 0;
  try {
    if (setting_bool(settings(), "auto_restore", true) && !records.empty()) {
      std::set<std::string> distinct;
      for (const auto& record : records) {
        if (record.exe) distinct.insert(ascii_lower(record.name));
      }
      logger()->info("Restoring processes: {} killed -> {} unique to restore", records.size(),
                     distinct.size());
      restored = booster::relaunch_closed(windows_, records, *logger(), false);
    }
  } catch (const std::exception& e) {
    logger()->debug("Failed to restore: {}", e.what());
  }
  {
    std::lock_guard guard(state_lock_);
    is_restoring_ = false;
  }
  logger()->info("Boost deactivated: {} unique apps restored", restored);
  _set_tooltip();
}

bool AutoBoosterService::_game_has_ended() {
  std::lock_guard guard(state_lock_);
  if (!current_game_pid_) return false;
  // The held process tells its own end even when Windows has given its id to another.
  if (game_process_) return game_process_->poll().has_value();
  return !windows_.processes().is_running(*current_game_pid_);
}

void AutoBoosterService::_on_watch(const platform::ProcessStartWatch::Next& next) {
  try {
    if (next.status == Status::failed) {
      if (!_stopping()) logger()->debug("WMI event error: {}", next.error);
      windows_.sleeper().sleep_for(kPauseAfterError);
      return;
    }
    if (next.status == Status::started) {
      const auto& process = next.process;
      bool restoring = false;
      {
        std::lock_guard guard(state_lock_);
        restoring = is_restoring_;
      }
      if (!restoring && windows_.processes().is_own_process(process.pid) &&
          _is_game_process(process.name, process.path)) {
        {
          std::lock_guard guard(state_lock_);
          current_game_ = process.name;
          current_game_pid_ = process.pid;
          game_process_ = windows_.processes().open_process(process.pid);
        }
        logger()->info("Game detected: {} (PID: {})", process.name, process.pid);
        _activate_boost(process.name);
      }
    }
    if (next.status != Status::timed_out) return;
    // The game's end is looked for only in a quiet wait.
    if (_game_has_ended()) {
      logger()->info("Game closed: {}", current_game().value_or(""));
      _deactivate_boost();
    }
    _reload_config();
  } catch (const std::exception& e) {
    if (!_stopping()) logger()->debug("WMI event error: {}", e.what());
    windows_.sleeper().sleep_for(kPauseAfterError);
  }
}

void AutoBoosterService::_wmi_monitor_loop() {
  logger()->info("Starting WMI process monitor...");
  const auto outcome = windows_.processes().watch_process_starts();
  if (!outcome.watch) {
    logger()->error("WMI monitor error: {}", outcome.error);
  } else {
    while (!_stopping()) _on_watch(outcome.watch->next(kEventWait));
  }
  logger()->info("WMI process monitor stopped");
}

bool AutoBoosterService::boost_active() const {
  std::lock_guard guard(state_lock_);
  return boost_active_;
}

std::optional<std::string> AutoBoosterService::current_game() const {
  std::lock_guard guard(state_lock_);
  return current_game_;
}

std::optional<std::uint32_t> AutoBoosterService::current_game_pid() const {
  std::lock_guard guard(state_lock_);
  return current_game_pid_;
}

std::vector<KilledProcess> AutoBoosterService::killed_processes() const {
  std::lock_guard guard(boost_lock_);
  return killed_processes_;
}

}  // namespace auto_booster

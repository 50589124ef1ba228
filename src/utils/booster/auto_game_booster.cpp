// The in-app booster: its watcher, boosts, relaunches and settings.
#include "utils/booster/auto_game_booster.h"

#include <algorithm>
#include <exception>

#include "utils/encoding.h"
#include "utils/logging.h"

namespace utils {
namespace {

using namespace std::chrono_literals;
using booster::BoosterConfig;
using booster::BoosterSettings;
using booster::kEventWait;
using booster::kKilledExitCode;
using booster::kPauseAfterError;
using booster::setting_bool;
using booster::setting_number;
using nlohmann::ordered_json;
using Status = platform::ProcessStartWatch::Status;

constexpr auto kCooldown = 10s;
constexpr auto kWatcherWait = 5s;

std::shared_ptr<spdlog::logger> logger() { return utils::get_logger("auto_game_booster"); }

}  // namespace

// rules_ keeps a reference to folders_, so folders_ has to stay declared before rules_ in the
// class: it is then built first and destroyed last.
AutoGameBooster::AutoGameBooster(platform::Windows& windows, booster::ConfigStore& config,
                                 std::optional<optimizers::GameBoosterCategories> categories)
    : windows_(windows),
      config_(config),
      table_(std::move(categories)),
      folders_(windows, booster::Engine::in_app),
      rules_(booster::Engine::in_app, folders_) {}

// Ends the watcher and waits for it without a time limit, since the thread uses this object. It
// relaunches nothing and leaves the saved `enabled` setting alone, so stop() has to come first if
// a running boost's programs are to be started again.
AutoGameBooster::~AutoGameBooster() {
  if (run_) run_->stop = true;
  if (watcher_.joinable()) watcher_.join();
}

void AutoGameBooster::update_settings(const ordered_json& values) {
  (void)config_.update([values](BoosterConfig& config) {
    auto& settings = config["settings"];
    for (const auto& [key, value] : values.items()) {
      if (settings.contains(key)) settings[key] = value;
    }
  });
}

// The flags are read under one hold of state_lock_, so `enabled`, `current_game` and
// `boost_active` describe the same moment. `current_game` is JSON null while no game is known.
ordered_json AutoGameBooster::get_stats() const {
  ordered_json stats = config_.stats();
  const auto settings = config_.settings();
  std::lock_guard guard(state_lock_);
  stats["enabled"] = flags_.enabled;
  stats["current_game"] = flags_.current_game ? ordered_json(*flags_.current_game) : ordered_json();
  stats["boost_active"] = flags_.boost_active;
  stats["aggressive_mode"] = setting_bool(settings, "aggressive_mode", false);
  return stats;
}

void AutoGameBooster::set_callbacks(Callbacks callbacks) {
  std::lock_guard guard(state_lock_);
  callbacks_ = std::move(callbacks);
}

// Returns a copy, so callers run a callback after state_lock_ is released, and the callback may
// itself call is_enabled() or current_game().
AutoGameBooster::Callbacks AutoGameBooster::callbacks() const {
  std::lock_guard guard(state_lock_);
  return callbacks_;
}

void AutoGameBooster::set_external_categories(const optimizers::BoosterCategoryChoice& categories) {
  std::lock_guard guard(state_lock_);
  external_categories_ = categories;
}

bool AutoGameBooster::is_enabled() const {
  std::lock_guard guard(state_lock_);
  return flags_.enabled;
}

bool AutoGameBooster::boost_active() const {
  std::lock_guard guard(state_lock_);
  return flags_.boost_active;
}

std::optional<std::string> AutoGameBooster::current_game() const {
  std::lock_guard guard(state_lock_);
  return flags_.current_game;
}

std::vector<booster::KilledProcess> AutoGameBooster::killed_processes() const {
  std::lock_guard guard(lock_);
  return killed_processes_;
}

bool AutoGameBooster::_is_game_process(std::string_view name,
                                       const std::optional<std::string>& path) const {
  return rules_.is_game(config_.settings(), name, path);
}

bool AutoGameBooster::_is_protected(std::string_view name) const {
  return rules_.is_protected(config_.settings(), name);
}

// With both a category table and ticks from the screen, the ticks replace the kill_ settings
// entirely. If either is absent, the rules decide from the settings. Protected names win over a
// ticked category in both cases.
bool AutoGameBooster::_should_kill_predefined(std::string_view name) const {
  const auto settings = config_.settings();
  std::optional<optimizers::BoosterCategoryChoice> ticks;
  {
    // The ticks are copied so that the search below runs without holding state_lock_.
    std::lock_guard guard(state_lock_);
    ticks = external_categories_;
  }
  if (!ticks || !table_) return rules_.should_kill_predefined(settings, name);
  if (rules_.is_protected(settings, name)) return false;
  const std::string lower = ascii_lower(name);
  for (const auto& [id, ticked] : *ticks) {
    if (!ticked) continue;
    const auto entry = std::ranges::find(*table_, id, [](const auto& row) { return row.first; });
    // A ticked id that the table does not hold closes nothing.
    if (entry == table_->end()) continue;
    for (const std::string_view process : entry->second->processes) {
      if (ascii_lower(process) == lower) return true;
    }
  }
  return false;
}

bool AutoGameBooster::_should_kill_aggressive(std::string_view name, double ram_mb) const {
  return rules_.qualifies_aggressive(config_.settings(), name, ram_mb);
}

// Normal mode ignores the memory figure here; only aggressive mode compares it with the limit.
bool AutoGameBooster::should_close(const BoosterSettings& settings, const std::string& name,
                                   double ram_mb, bool aggressive) const {
  return aggressive ? rules_.qualifies_aggressive(settings, name, ram_mb)
                    : _should_kill_predefined(name);
}

// The game is excluded by pid and also by name, so a second process with the game's executable
// name is spared as well. Ownership is asked last, after state_lock_ has been released.
bool AutoGameBooster::may_touch(const platform::ProcessEntry& entry) {
  if (entry.name.empty()) return false;
  {
    std::lock_guard guard(state_lock_);
    if (flags_.current_game_pid == entry.pid) return false;
    if (flags_.current_game && ascii_lower(*flags_.current_game) == ascii_lower(entry.name)) {
      return false;
    }
  }
  return windows_.processes().is_own_process(entry.pid);
}

std::optional<double> AutoGameBooster::memory_mb(std::uint32_t pid) {
  return booster::process_memory_mb(windows_.processes(), pid);
}

// Turns a process start into a boost when the process is the user's own and the rules call it a
// game. One game is followed at a time: while a boost is active or ending, further starts are
// dropped, even those of other games.
void AutoGameBooster::_on_process_created(const std::string& name, std::uint32_t pid,
                                          const std::optional<std::string>& path) {
  const auto ignored = [&](bool log) {
    std::lock_guard guard(state_lock_);
    if (!flags_.enabled) return true;
    if (flags_.is_restoring) {
      if (log) logger()->debug("Ignoring process creation during restoration: {}", name);
      return true;
    }
    if (windows_.clock().now() < flags_.cooldown_until) {
      if (log) logger()->debug("Ignoring process during cooldown period: {}", name);
      return true;
    }
    // A name the last boost chose to close does not count as a game start. The set is emptied when
    // the next boost begins or stop() runs.
    if (flags_.recently_killed.contains(ascii_lower(name))) {
      if (log) logger()->debug("Ignoring recently killed process: {}", name);
      return true;
    }
    return flags_.boost_active || flags_.deactivation_in_progress;
  };
  // The first check drops most unwanted starts without waiting for lock_, which a boost or
  // relaunch may hold for a while. The second is needed because the state can change during that
  // wait; it passes false so that nothing is logged twice.
  if (ignored(true)) return;
  // Where both locks are needed, lock_ is taken before state_lock_. Taking them the other way
  // round could deadlock against this path.
  std::lock_guard boost(lock_);
  if (ignored(false)) return;
  if (!windows_.processes().is_own_process(pid) || !_is_game_process(name, path)) return;
  {
    std::lock_guard guard(state_lock_);
    flags_.current_game = name;
    flags_.current_game_pid = pid;
  }
  // Opened before the boost begins, so game_has_ended() can ask this very process rather than
  // trust a pid that Windows may reuse.
  game_process_ = windows_.processes().open_process(pid);
  logger()->info("Game detected: {} (PID: {})", name, pid);
  // The callbacks for detection, activation, closing and deactivation run with lock_ held. They
  // must not call killed_processes() or stop(), which take the same non-recursive mutex.
  if (const auto on_detected = callbacks().on_game_detected) on_detected(name, pid);
  _activate_boost(name);
}

// Closes the chosen programs, records what is needed to start them again, then marks the boost
// active and plans the first re-scan. The caller must hold lock_, because killed_processes_ is
// rebuilt here. The boost counts as active even if nothing was closed.
void AutoGameBooster::_activate_boost(const std::string& game_name) {
  try {
    {
      std::lock_guard guard(state_lock_);
      if (flags_.boost_active) return;
      flags_.recently_killed.clear();
    }
    logger()->info("Activating boost for: {}", game_name);
    killed_processes_.clear();
    const auto settings = config_.settings();
    const bool aggressive = setting_bool(settings, "aggressive_mode", false);
    auto& processes = windows_.processes();
    std::set<std::string> recorded;
    int count = 0;
    double freed = 0;
    bool measured = false;
    const auto list = processes.list_processes();
    // A failed process listing is treated as an empty one, so the boost still becomes active with
    // nothing closed.
    for (const auto& entry : list.value_or(std::vector<platform::ProcessEntry>{})) {
      if (!may_touch(entry)) continue;
      const std::string lower = ascii_lower(entry.name);
      // Further processes of a recorded name are closed without being measured or tested again.
      // With three processes of one program at 100 MB each, count becomes 3, but there is one
      // record and freed stays at 100.
      if (recorded.contains(lower)) {
        if (processes.terminate(entry.pid, kKilledExitCode)) ++count;
        continue;
      }
      const auto ram = memory_mb(entry.pid);
      // A process whose memory cannot be read is left running, in normal mode too.
      if (!ram || !should_close(settings, entry.name, *ram, aggressive)) continue;
      // The path is read before terminating, while the process still exists to be asked.
      const auto path = processes.process_path(entry.pid);
      {
        std::lock_guard guard(state_lock_);
        // Entered before the attempt to terminate, so the name stays in the set even if that
        // attempt fails.
        flags_.recently_killed.insert(lower);
      }
      if (!processes.terminate(entry.pid, kKilledExitCode)) continue;
      freed += *ram;
      measured = true;
      ++count;
      logger()->debug("Killed: {} ({:.1f} MB)", entry.name, *ram);
      // Without a path there is no record, so the program is not handed to the relaunch. The name
      // also stays out of recorded, and the next process bearing it is measured and tested afresh.
      if (path) {
        killed_processes_.push_back({entry.name, path, *ram});
        recorded.insert(lower);
      }
    }
    {
      std::lock_guard guard(state_lock_);
      flags_.boost_active = true;
    }
    (void)config_.update([&](BoosterConfig& config) {
      booster::add_boost_to_stats(config, game_name, freed, measured);
    });
    logger()->info("Boost activated: {} processes killed ({} unique apps), {:.0f} MB freed", count,
                   killed_processes_.size(), freed);
    if (const auto on_activated = callbacks().on_boost_activated) {
      on_activated(game_name, count, freed);
    }
    schedule_rescan();
  } catch (const std::exception& e) {
    logger()->error("Error activating boost: {}", e.what());
  }
}

// The old plan is cleared first, so setting the interval to 0 during a boost ends the re-scans.
// Fractions work: 0.5 minutes gives 0.5 * 60 = 30 seconds from now.
void AutoGameBooster::schedule_rescan() {
  const double minutes = setting_number(config_.settings(), "rescan_interval_minutes", 0);
  std::lock_guard guard(state_lock_);
  flags_.next_rescan.reset();
  if (minutes > 0) {
    flags_.next_rescan =
        windows_.clock().now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(minutes * 60));
  }
}

// Called after each watcher turn that did not fail, so a re-scan can start later than planned by
// the length of that turn. The next interval is counted from the end of the scan: with 5 minutes
// and a scan of 10 seconds, scans start 5 minutes 10 seconds apart at the earliest.
void AutoGameBooster::rescan_when_due() {
  {
    std::lock_guard guard(state_lock_);
    if (!flags_.next_rescan || windows_.clock().now() < *flags_.next_rescan) return;
    flags_.next_rescan.reset();
    if (!flags_.boost_active || !flags_.current_game) return;
  }
  logger()->info("Performing scheduled re-scan...");
  {
    std::lock_guard boost(lock_);
    _rescan();
  }
  schedule_rescan();
}

// Closes programs that have appeared since the boost began and adds them to the same records, so
// the one relaunch at the end covers them. The caller must hold lock_. These closings are not
// added to the statistics.
void AutoGameBooster::_rescan() {
  const auto settings = config_.settings();
  const bool aggressive = setting_bool(settings, "aggressive_mode", false);
  auto& processes = windows_.processes();
  std::set<std::string> known;
  // Names this boost has already recorded are skipped, so a program the user opened again after it
  // was closed keeps running.
  for (const auto& record : killed_processes_) known.insert(ascii_lower(record.name));
  int new_kills = 0;
  const auto list = processes.list_processes();
  for (const auto& entry : list.value_or(std::vector<platform::ProcessEntry>{})) {
    // The try is inside the loop, so an error on one process does not end the scan for the rest.
    try {
      const std::string lower = ascii_lower(entry.name);
      if (!may_touch(entry) || known.contains(lower)) continue;
      const auto ram = memory_mb(entry.pid);
      if (!ram || !should_close(settings, entry.name, *ram, aggressive)) continue;
      const auto path = processes.process_path(entry.pid);
      if (!processes.terminate(entry.pid, kKilledExitCode)) continue;
      ++new_kills;
      logger()->debug("Re-scan killed: {}", entry.name);
      if (path) {
        killed_processes_.push_back({entry.name, path, *ram});
        known.insert(lower);
        std::lock_guard guard(state_lock_);
        flags_.recently_killed.insert(lower);
      }
    } catch (const std::exception& e) {
      logger()->debug("Re-scan error for process: {}", e.what());
    }
  }
  if (new_kills > 0) logger()->debug("Re-scan complete: {} new processes killed", new_kills);
}

// Ends the boost only if pid is the followed game's and a boost is active. Both are tested under
// lock_, so a call that comes after stop() has cleared the state does nothing.
void AutoGameBooster::_on_process_terminated(const std::string& name, std::uint32_t pid) {
  std::lock_guard boost(lock_);
  std::string game;
  {
    std::lock_guard guard(state_lock_);
    if (flags_.deactivation_in_progress) {
      logger()->debug("Ignoring terminate event - deactivation already in progress");
      return;
    }
    if (flags_.current_game_pid != pid || !flags_.boost_active || flags_.is_restoring) return;
    // Stays set until the relaunch and its callbacks are over, and _on_process_created drops
    // starts for all that time. The game's name is copied out before it is reset, because the log
    // and the callback still need it.
    flags_.deactivation_in_progress = true;
    game = flags_.current_game.value_or(name);
    flags_.current_game.reset();
    flags_.current_game_pid.reset();
  }
  game_process_.reset();
  logger()->info("Game closed: {}", game);
  if (const auto on_closed = callbacks().on_game_closed) on_closed(game);
  _deactivate_boost();
  std::lock_guard guard(state_lock_);
  flags_.deactivation_in_progress = false;
}

// The caller must hold lock_. Without an active boost it returns at once, which lets stop() call
// it unconditionally.
void AutoGameBooster::_deactivate_boost() {
  {
    std::lock_guard guard(state_lock_);
    if (!flags_.boost_active) {
      logger()->debug("Deactivate called but boost not active - skipping");
      return;
    }
    if (flags_.is_restoring) {
      logger()->warn("Deactivate called while already restoring - skipping");
      return;
    }
    flags_.boost_active = false;
    flags_.next_rescan.reset();
    flags_.is_restoring = true;
    // The cooldown runs from the start of the deactivation, not its end: a relaunch that takes 4
    // seconds leaves 6 of the 10. During that time and while is_restoring is set, no process start
    // can begin a new boost.
    flags_.cooldown_until = windows_.clock().now() + kCooldown;
  }
  logger()->info("Deactivating boost");
  // Taking the records out first means they are relaunched at most once, even if the relaunch
  // throws.
  const auto records = std::exchange(killed_processes_, {});
  int restored = 0;
  try {
    if (setting_bool(config_.settings(), "auto_restore", true) && !records.empty()) {
      // The two sets serve only the count in the log: a record counts by path if its file still
      // exists, otherwise by name. The relaunch itself receives all the records.
      std::set<std::string> paths;
      std::set<std::string> names;
      for (const auto& record : records) {
        if (record.exe && windows_.files().is_file(*record.exe)) {
          paths.insert(ascii_lower(*record.exe));
        } else {
          names.insert(ascii_lower(record.name));
        }
      }
      logger()->info("Restoring processes: {} killed -> {} unique to restore", records.size(),
                     paths.size() + names.size());
      restored = booster::relaunch_closed(windows_, records, *logger(), true);
    }
  } catch (const std::exception& e) {
    logger()->debug("Failed to restore: {}", e.what());
  }
  {
    std::lock_guard guard(state_lock_);
    flags_.is_restoring = false;
  }
  logger()->info("Boost deactivated: {} unique apps restored (cooldown active for 10s)", restored);
  if (const auto on_deactivated = callbacks().on_boost_deactivated) on_deactivated(restored);
}

// False when no game is followed. The held process is preferred; the pid is asked only if opening
// the process gave nothing.
bool AutoGameBooster::game_has_ended() {
  std::lock_guard boost(lock_);
  std::optional<std::uint32_t> pid;
  {
    std::lock_guard guard(state_lock_);
    pid = flags_.current_game_pid;
  }
  if (!pid) return false;
  // The held process tells its own end even when Windows has given its id to another.
  if (game_process_) return game_process_->poll().has_value();
  return !windows_.processes().is_running(*pid);
}

void AutoGameBooster::_on_watch(const platform::ProcessStartWatch::Next& next) {
  try {
    switch (next.status) {
      case Status::started:
        _on_process_created(next.process.name, next.process.pid, next.process.path);
        break;
      // A game's end is looked for only when a wait passes without any process start, so it is
      // noticed at the first quiet wait after the game closes.
      case Status::timed_out:
        if (game_has_ended()) {
          const auto game = current_game();
          std::optional<std::uint32_t> pid;
          {
            std::lock_guard guard(state_lock_);
            pid = flags_.current_game_pid;
          }
          if (game && pid) _on_process_terminated(*game, *pid);
        }
        break;
      // Thrown so that a failed wait takes the same path as any other error: it is logged, unless
      // the watcher is stopping, and followed by a pause that keeps repeated failures from
      // spinning the loop.
      case Status::failed:
        throw std::runtime_error(next.error);
    }
    rescan_when_due();
  } catch (const std::exception& e) {
    if (!(run_ && run_->stop)) logger()->debug("WMI event error: {}", e.what());
    windows_.sleeper().sleep_for(kPauseAfterError);
  }
}

void AutoGameBooster::_wmi_monitor_loop() {
  // The loop holds its own share of the run, so its stop signal stays valid after a later start()
  // has put a new run in run_.
  const auto run = run_;
  logger()->info("Starting WMI process monitor...");
  const auto outcome = windows_.processes().watch_process_starts();
  if (!outcome.watch) {
    logger()->error("WMI monitor error: {}", outcome.error);
  } else {
    while (!(run && run->stop)) _on_watch(outcome.watch->next(kEventWait));
  }
  logger()->info("WMI process monitor stopped");
}

void AutoGameBooster::write_enabled(bool enabled) {
  (void)config_.update(
      [enabled](BoosterConfig& config) { config["settings"]["enabled"] = enabled; });
}

void AutoGameBooster::start() {
  {
    std::lock_guard guard(state_lock_);
    if (flags_.enabled) return;
    flags_.enabled = true;
  }
  if (watcher_.joinable()) watcher_.detach();  // an earlier watcher that outlived its stop
  // Set before the thread is created, because the loop copies run_ as its first step.
  run_ = std::make_shared<WatchRun>();
  watcher_ = std::thread([this, run = run_] {
    _wmi_monitor_loop();
    std::lock_guard guard(run->lock);
    // Set under the run's lock and then announced, so the timed wait in stop() cannot miss it.
    run->done = true;
    run->ended.notify_all();
  });
  write_enabled(true);
  logger()->info("Auto Game Booster started (WMI event-based)");
}

void AutoGameBooster::stop() {
  {
    std::lock_guard guard(state_lock_);
    // Cleared before the wait, so a start the watcher is still handling is refused at its next
    // check.
    flags_.enabled = false;
    flags_.next_rescan.reset();
  }
  if (run_) {
    run_->stop = true;
    std::unique_lock wait(run_->lock);
    const bool ended = run_->ended.wait_for(wait, kWatcherWait, [this] { return run_->done; });
    wait.unlock();
    // join() has no time limit, so it is called only once the thread has reported its end.
    // Otherwise watcher_ stays joinable, and the next start() or the destructor deals with it.
    if (ended && watcher_.joinable()) watcher_.join();
  }
  {
    std::lock_guard boost(lock_);
    _deactivate_boost();
    game_process_.reset();
    // Taken only now because _deactivate_boost() locks state_lock_ itself. Clearing the cooldown
    // and the closed names lets a new start() react to a game at once.
    std::lock_guard guard(state_lock_);
    flags_.recently_killed.clear();
    flags_.cooldown_until = {};
    flags_.current_game.reset();
    flags_.current_game_pid.reset();
    flags_.boost_active = false;
    flags_.is_restoring = false;
    flags_.deactivation_in_progress = false;
  }
  write_enabled(false);
  logger()->info("Auto Game Booster stopped");
}

}  // namespace utils

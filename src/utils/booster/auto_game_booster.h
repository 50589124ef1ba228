#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimizers/game_booster.h"
#include "platform/windows.h"
#include "utils/booster/auto_booster_config.h"
#include "utils/booster/booster_rules.h"
#include "utils/booster/game_folders.h"
#include "utils/booster/relaunch.h"

namespace utils {

// The in-app automatic game booster: while switched on it watches process starts, closes the
// background programs of the categories ticked on the Game Booster screen (or, in aggressive
// mode, every large one) when a game starts, and starts them again when the game has ended. It
// touches only the user's own processes, never the game's, and shares the configuration file
// with the background program, merging its writes into what the file holds.
class AutoGameBooster {
 public:
  using GameDetected = std::function<void(const std::string& game, std::uint32_t pid)>;
  using GameClosed = std::function<void(const std::string& game)>;
  using BoostActivated =
      std::function<void(const std::string& game, int processes_killed, double ram_freed_mb)>;
  using BoostDeactivated = std::function<void(int processes_restored)>;

  struct Callbacks {
    GameDetected on_game_detected;
    GameClosed on_game_closed;
    BoostActivated on_boost_activated;
    BoostDeactivated on_boost_deactivated;
  };

  // `categories` is the engine's category table; absent without an engine, and then normal
  // mode follows the kill_ settings.
  AutoGameBooster(platform::Windows& windows, booster::ConfigStore& config,
                  std::optional<optimizers::GameBoosterCategories> categories);
  ~AutoGameBooster();
  AutoGameBooster(const AutoGameBooster&) = delete;
  AutoGameBooster& operator=(const AutoGameBooster&) = delete;

  // The machine it watches, for the panel's registration and the whitelist's process list.
  [[nodiscard]] platform::Windows& windows() const noexcept { return windows_; }
  [[nodiscard]] booster::BoosterSettings get_settings() const { return config_.settings(); }
  // Sets each given key that the settings already hold and writes the file.
  void update_settings(const nlohmann::ordered_json& values);
  // The statistics with `enabled`, `current_game`, `boost_active` and `aggressive_mode`.
  [[nodiscard]] nlohmann::ordered_json get_stats() const;
  void set_callbacks(Callbacks callbacks);
  void set_external_categories(const optimizers::BoosterCategoryChoice& categories);
  [[nodiscard]] bool is_enabled() const;

  void start();
  // Waits up to 5 s for the watcher, then ends a running boost with its relaunch.
  void stop();

  [[nodiscard]] bool _is_game_process(std::string_view name,
                                      const std::optional<std::string>& path) const;
  [[nodiscard]] bool _is_protected(std::string_view name) const;
  [[nodiscard]] bool _should_kill_predefined(std::string_view name) const;
  [[nodiscard]] bool _should_kill_aggressive(std::string_view name, double ram_mb) const;

  // The watcher's body and one turn of it: a process start, a quiet wait or a failure.
  void _wmi_monitor_loop();
  void _on_watch(const platform::ProcessStartWatch::Next& next);
  void _on_process_created(const std::string& name, std::uint32_t pid,
                           const std::optional<std::string>& path);
  void _on_process_terminated(const std::string& name, std::uint32_t pid);
  void _activate_boost(const std::string& game_name);
  void _deactivate_boost();
  // One re-scan of a running boost; the watcher runs it every rescan_interval_minutes.
  void _rescan();

  [[nodiscard]] bool boost_active() const;
  [[nodiscard]] std::optional<std::string> current_game() const;
  [[nodiscard]] std::vector<booster::KilledProcess> killed_processes() const;

 private:
  struct Flags {
    bool enabled = false;
    bool boost_active = false;
    bool is_restoring = false;
    bool deactivation_in_progress = false;
    std::optional<std::string> current_game;
    std::optional<std::uint32_t> current_game_pid;
    std::chrono::steady_clock::time_point cooldown_until{};
    std::set<std::string> recently_killed;  // lower-case names the last boost chose to close
    std::optional<std::chrono::steady_clock::time_point> next_rescan;
  };

  // Whether a boost may look at the process: the user's own, and not the game.
  [[nodiscard]] bool may_touch(const platform::ProcessEntry& entry);
  [[nodiscard]] bool should_close(const booster::BoosterSettings& settings, const std::string& name,
                                  double ram_mb, bool aggressive) const;
  [[nodiscard]] std::optional<double> memory_mb(std::uint32_t pid);
  [[nodiscard]] bool game_has_ended();
  void write_enabled(bool enabled);
  // Plans the next re-scan, or none when the setting is 0.
  void schedule_rescan();
  void rescan_when_due();
  [[nodiscard]] Callbacks callbacks() const;

  platform::Windows& windows_;
  booster::ConfigStore& config_;
  const std::optional<optimizers::GameBoosterCategories> table_;
  booster::GameFolders folders_;
  const booster::BoosterRules rules_;

  mutable std::mutex lock_;  // the boost transitions; guards killed_processes_, game_process_
  std::vector<booster::KilledProcess> killed_processes_;
  std::unique_ptr<platform::ChildProcess> game_process_;  // held while the game runs

  mutable std::mutex state_lock_;  // short-held: the members below
  Flags flags_;
  Callbacks callbacks_;
  std::optional<optimizers::BoosterCategoryChoice> external_categories_;

  // The watcher thread of the latest start, with its own stop signal.
  struct WatchRun {
    std::atomic<bool> stop{false};
    std::mutex lock;  // guards done
    std::condition_variable ended;
    bool done = false;
  };
  std::shared_ptr<WatchRun> run_;
  std::thread watcher_;
};

}  // namespace utils

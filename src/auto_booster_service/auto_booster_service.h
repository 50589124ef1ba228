#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auto_booster_service/service_ui.h"
#include "platform/windows.h"
#include "utils/booster/auto_booster_config.h"
#include "utils/booster/booster_rules.h"
#include "utils/booster/game_folders.h"
#include "utils/booster/relaunch.h"

namespace auto_booster {

using booster::KilledProcess;

// The background booster: watches process starts, closes background programs while a game
// runs (normal mode by category, aggressive mode by memory after asking) and starts them again
// when the game has ended. It touches only processes of the user's own session and account,
// never the game's own, and starts programs again with the desktop shell's rights.
class AutoBoosterService {
 public:
  // `ui` is absent where no tray icon and no dialog can be shown.
  AutoBoosterService(platform::Windows& windows, booster::ConfigStore& config, ServiceUi* ui);
  ~AutoBoosterService();
  AutoBoosterService(const AutoBoosterService&) = delete;
  AutoBoosterService& operator=(const AutoBoosterService&) = delete;

  [[nodiscard]] booster::BoosterSettings settings() const { return config_.settings(); }
  [[nodiscard]] nlohmann::ordered_json stats() const { return config_.stats(); }
  void _reload_config() { config_.reload(); }

  [[nodiscard]] bool _is_game_process(std::string_view name,
                                      const std::optional<std::string>& path) const;
  [[nodiscard]] bool _is_protected(std::string_view name) const;
  [[nodiscard]] bool _should_kill_predefined(std::string_view name) const;
  // The processes aggressive mode may close, largest memory first; never the game's own.
  [[nodiscard]] std::vector<Candidate> _get_aggressive_candidates();

  void _activate_boost(const std::string& game_name);
  void _deactivate_boost();

  // The watcher thread's body, and one turn of it: a process start, a quiet wait or a failure.
  void _wmi_monitor_loop();
  void _on_watch(const platform::ProcessStartWatch::Next& next);

  [[nodiscard]] std::string _update_tray_title();
  void _toggle_aggressive_mode(bool aggressive);
  [[nodiscard]] TrayMenu _create_tray_menu() const;
  void _on_menu(MenuItem::Action action);

  [[nodiscard]] std::vector<RunningApp> _get_running_apps();
  [[nodiscard]] std::vector<RunningProcess> _get_running_processes();
  [[nodiscard]] std::vector<WhitelistedItem> _get_whitelisted_items() const;
  // Opens the whitelist dialog on a thread of its own.
  void _show_whitelist_dialog();
  void _whitelist_dialog_thread();
  void _save_whitelist(const WhitelistDialog& dialog);
  void _open_main_app();
  void _quit();
  void _run_tray();

  // Runs until Exit or stop(); `start` returns when the tray has ended.
  void start();
  void stop();

  // The state the tray shows and tests read.
  [[nodiscard]] bool boost_active() const;
  [[nodiscard]] std::optional<std::string> current_game() const;
  [[nodiscard]] std::optional<std::uint32_t> current_game_pid() const;
  [[nodiscard]] std::vector<KilledProcess> killed_processes() const;
  [[nodiscard]] bool running() const noexcept { return running_.load(); }
  // Whether stop() gave up waiting for the watcher thread, which then still runs.
  [[nodiscard]] bool watcher_left_running() const noexcept { return watcher_left_running_; }

 private:
  struct BoostTotals {
    int count = 0;
    double freed_mb = 0;
    bool measured = false;  // some closed process had its memory read
  };

  void _kill_predefined(BoostTotals& totals);
  // Leaves `boost` unlocked while the confirmation dialog is open.
  void _kill_aggressive(const std::string& game_name, BoostTotals& totals,
                        std::unique_lock<std::mutex>& boost);
  // Closes a candidate and records it; false when it would not end.
  bool _close_candidate(const Candidate& candidate, BoostTotals& totals);
  void _record_boost(const std::string& game_name, const BoostTotals& totals);
  void _remember_choices(const ConfirmationAnswer& answer);
  // True once the game of the current boost has ended; false without one.
  [[nodiscard]] bool _game_has_ended();
  // Whether a process is one a boost may look at: the user's own, and not the game.
  [[nodiscard]] bool _may_touch(const platform::ProcessEntry& entry);
  [[nodiscard]] std::optional<double> _memory_mb(std::uint32_t pid);
  void _set_tooltip();
  [[nodiscard]] bool _stopping() const noexcept { return stop_event_.load(); }

  platform::Windows& windows_;
  booster::ConfigStore& config_;
  ServiceUi* const ui_;
  booster::GameFolders folders_;
  const booster::BoosterRules rules_;
  // The product's folder as a Windows path, with a trailing backslash; empty when unknown.
  const std::string program_folder_;

  std::atomic<bool> running_{false};
  std::atomic<bool> stop_event_{false};
  bool watcher_left_running_ = false;

  mutable std::mutex boost_lock_;  // one boost start or end at a time; guards killed_processes_
  std::vector<KilledProcess> killed_processes_;

  mutable std::mutex state_lock_;  // guards the members below
  std::optional<std::string> current_game_;
  std::optional<std::uint32_t> current_game_pid_;
  std::unique_ptr<platform::ChildProcess> game_process_;  // held while the game runs
  bool boost_active_ = false;
  bool is_restoring_ = false;

  std::mutex stop_once_lock_;  // held for the length of one stop()
  std::mutex stop_lock_;       // orders the setting of stop_event_ with the wait for it
  std::condition_variable stop_signal_;
  std::thread wmi_thread_;
  std::mutex watcher_lock_;  // guards watcher_done_
  std::condition_variable watcher_ended_;
  bool watcher_done_ = false;
};

}  // namespace auto_booster

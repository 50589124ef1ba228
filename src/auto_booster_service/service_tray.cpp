// The background booster's tray, its whitelist dialog and its start and stop.
#include <algorithm>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "auto_booster_service/auto_booster_service.h"
#include "utils/booster/booster_tables.h"
#include "utils/encoding.h"
#include "utils/logging.h"

namespace auto_booster {
namespace {

using namespace std::chrono_literals;
using booster::setting_list;
using utils::ascii_lower;
using Action = MenuItem::Action;

constexpr double kBytesPerMb = 1048576.0;
// How long stop() waits for the watcher thread before it lets go of it.
constexpr auto kWatcherWait = 5s;
constexpr const char* kDivider = "─────────────";
// The Processes tab lists what holds at least this much, whatever min_ram_mb says.
constexpr double kListedProcessMb = 20;

std::shared_ptr<spdlog::logger> logger() { return utils::get_logger("auto_booster_service"); }

// A disabled entry without an action, used for titles, status lines and dividers.
MenuItem heading(std::string text) { return {std::move(text), Action::none, false}; }

}  // namespace

// Despite its name it only builds the text. The lock keeps the flag and the game's name in step,
// and it is released on return, so _set_tooltip() calls the UI without holding it.
std::string AutoBoosterService::_update_tray_title() {
  std::lock_guard guard(state_lock_);
  if (boost_active_ && current_game_) {
    return fmt::format("Auto Game Booster - Playing: {}", *current_game_);
  }
  return "Auto Game Booster - Monitoring";
}

void AutoBoosterService::_set_tooltip() {
  if (ui_ != nullptr) ui_->set_tooltip(_update_tray_title());
}

// Builds the whole menu from the current settings and state; a change shows only after a new menu
// is passed to set_menu(). The count covers the whitelist alone, not the remembered names.
TrayMenu AutoBoosterService::_create_tray_menu() const {
  const auto current = settings();
  const bool aggressive = booster::setting_bool(current, "aggressive_mode", false);
  const auto whitelist = setting_list(current, "whitelist");
  std::string status = "Status: Monitoring";
  {
    // Locked for the status text only, so the lock is not held while the settings are read or the
    // menu is put together.
    std::lock_guard guard(state_lock_);
    if (boost_active_ && current_game_) status = fmt::format("Status: Playing {}", *current_game_);
  }
  return {
      heading("Auto Game Booster"),
      heading(kDivider),
      {"Normal Mode", Action::normal_mode, true, true, !aggressive},
      {"Aggressive Mode", Action::aggressive_mode, true, true, aggressive},
      heading(kDivider),
      {fmt::format("Manage Whitelist ({} apps)", whitelist.size()), Action::manage_whitelist},
      heading(kDivider),
      heading(status),
      heading(kDivider),
      {"Open Torvane", Action::open_app},
      {"Exit", Action::exit},
  };
}

void AutoBoosterService::_toggle_aggressive_mode(bool aggressive) {
  config_.update([aggressive](booster::BoosterConfig& config) {
    config["settings"]["aggressive_mode"] = aggressive;
  });
  logger()->info("Aggressive mode: {}", aggressive ? "ON" : "OFF");
  // The menu is rebuilt after the update, so that the mark moves to the mode now stored.
  if (ui_ != nullptr) ui_->set_menu(_create_tray_menu());
}

void AutoBoosterService::_on_menu(MenuItem::Action action) {
  const bool aggressive = booster::setting_bool(settings(), "aggressive_mode", false);
  switch (action) {
    case Action::normal_mode:
    case Action::aggressive_mode:
      // Choosing the mode already in force does nothing. With aggressive mode on, "Normal Mode"
      // compares false with true and switches it off; "Aggressive Mode" compares true with true
      // and is ignored.
      if ((action == Action::aggressive_mode) != aggressive) _toggle_aggressive_mode(!aggressive);
      break;
    case Action::manage_whitelist:
      _show_whitelist_dialog();
      break;
    case Action::open_app:
      _open_main_app();
      break;
    case Action::exit:
      _quit();
      break;
    case Action::none:
      break;
  }
}

// Lists known apps once per name, ignoring case. The memory shown is that of the first process
// whose size could be read, not a sum over its processes.
std::vector<RunningApp> AutoBoosterService::_get_running_apps() {
  const auto current = settings();
  const auto whitelist = setting_list(current, "whitelist");
  const auto remembered = setting_list(current, "remembered_whitelist");
  auto& processes = windows_.processes();
  std::vector<RunningApp> apps;
  std::set<std::string> seen;
  const auto list = processes.list_processes();
  // A failed listing counts as an empty one, so the dialog still opens with its note for no apps.
  for (const auto& entry : list.value_or(std::vector<platform::ProcessEntry>{})) {
    const std::string name = ascii_lower(entry.name);
    const auto* known = booster::find_known_app(name);
    if (entry.name.empty() || known == nullptr || seen.contains(name)) continue;
    if (!processes.is_own_process(entry.pid)) continue;
    const auto bytes = processes.process_memory(entry.pid);
    if (!bytes) continue;
    // Marked only once the memory was read, so that another process of the same name can still
    // supply the row when this one could not.
    seen.insert(name);
    apps.push_back({entry.name, std::string(known->name), std::string(known->icon),
                    std::string(known->category), static_cast<double>(*bytes) / kBytesPerMb,
                    booster::contains_ignoring_case(whitelist, name) ||
                        booster::contains_ignoring_case(remembered, name)});
  }
  // Groups the categories, which the dialog needs to print each heading once, and orders by name
  // within them.
  std::ranges::stable_sort(apps, [](const RunningApp& a, const RunningApp& b) {
    return std::tie(a.category, a.name) < std::tie(b.category, b.name);
  });
  return apps;
}

std::vector<RunningProcess> AutoBoosterService::_get_running_processes() {
  const auto current = settings();
  auto& processes = windows_.processes();
  std::vector<RunningProcess> rows;
  std::set<std::string> seen;
  const auto list = processes.list_processes();
  for (const auto& entry : list.value_or(std::vector<platform::ProcessEntry>{})) {
    const std::string name = ascii_lower(entry.name);
    // Leaves out unnamed and repeated entries, protected processes, known games and processes that
    // is_own_process() turns down.
    if (entry.name.empty() || seen.contains(name) || rules_.is_protected(current, entry.name) ||
        booster::KNOWN_GAME_EXECUTABLES.contains(name) || !processes.is_own_process(entry.pid)) {
      continue;
    }
    const auto bytes = processes.process_memory(entry.pid);
    if (!bytes) continue;
    seen.insert(name);
    const double ram = static_cast<double>(*bytes) / kBytesPerMb;
    // The limit is inclusive: 20971520 bytes are exactly 20 MB and still make a row.
    if (ram >= kListedProcessMb) rows.push_back({entry.name, ram, false});
  }
  // Largest first; equal sizes keep the order of the process list.
  std::ranges::stable_sort(rows, std::greater<>(), &RunningProcess::ram_mb);
  return rows;
}

std::vector<WhitelistedItem> AutoBoosterService::_get_whitelisted_items() const {
  const auto current = settings();
  const auto whitelist = setting_list(current, "whitelist");
  // The whitelist goes in ahead of the remembered names, so a name on both lists is met there
  // first and shown as "whitelist".
  auto all = whitelist;
  for (auto& name : setting_list(current, "remembered_whitelist")) all.push_back(std::move(name));
  std::vector<WhitelistedItem> items;
  std::set<std::string> seen;
  for (const auto& stored : all) {
    const std::string name = ascii_lower(stored);
    // Compares in lower case but keeps the stored spelling: "App.exe" in the whitelist and
    // "app.exe" among the remembered names give one row, "App.exe".
    if (!seen.insert(name).second) continue;
    const auto* known = booster::find_known_app(name);
    const bool listed = std::ranges::find(whitelist, stored) != whitelist.end();
    // A name without a known app stands for itself, with a general icon and the category "Other".
    items.push_back({stored, known ? std::string(known->name) : stored,
                     known ? std::string(known->icon) : "⚙️",
                     known ? std::string(known->category) : "Other",
                     listed ? "whitelist" : "remembered"});
  }
  std::ranges::stable_sort(items, [](const WhitelistedItem& a, const WhitelistedItem& b) {
    return std::tie(a.category, a.name) < std::tie(b.category, b.name);
  });
  return items;
}

void AutoBoosterService::_show_whitelist_dialog() {
  if (ui_ == nullptr) return;
  // The menu handler returns at once, while listing the processes and waiting for the dialog go on
  // in a thread of their own.
  std::thread([this] { _whitelist_dialog_thread(); }).detach();
}

void AutoBoosterService::_whitelist_dialog_thread() {
  // The three lists are taken once, on opening; programs started later do not appear. The dialog
  // is a local, so show_whitelist() has to be finished with it when it returns.
  WhitelistDialog dialog(_get_running_apps(), _get_running_processes(), _get_whitelisted_items());
  ui_->show_whitelist(dialog, [this](const WhitelistDialog& saved) { _save_whitelist(saved); });
}

void AutoBoosterService::_save_whitelist(const WhitelistDialog& dialog) {
  const auto edits = dialog.edits();
  const auto current = settings();
  // A trial run on a copy of the settings, made only to collect the log lines. The stored lists
  // are worked out separately below.
  WhitelistLists preview{setting_list(current, "whitelist"),
                         setting_list(current, "remembered_whitelist")};
  std::vector<std::string> lines;
  apply_whitelist_edits(edits, preview, &lines);
  // Applies the edits to the lists found at the time of the update instead of writing back the
  // preview, so names added while the dialog was open are kept.
  config_.update([edits](booster::BoosterConfig& config) {
    auto& values = config["settings"];
    WhitelistLists lists{setting_list(values, "whitelist"),
                         setting_list(values, "remembered_whitelist")};
    apply_whitelist_edits(edits, lists);
    values["whitelist"] = lists.whitelist;
    values["remembered_whitelist"] = lists.remembered_whitelist;
  });
  for (const auto& line : lines) logger()->info("{}", line);
  // Brings the whitelist count in the menu up to date.
  ui_->set_menu(_create_tray_menu());
}

void AutoBoosterService::_open_main_app() {
  if (program_folder_.empty()) return;
  // The two parts are joined as they are, so the separator must already be in one of them.
  const std::string app = program_folder_ + std::string(booster::kAppExecutable);
  // A missing program is passed over without a message, and so is a failed start.
  if (windows_.files().is_file(app)) (void)windows_.processes().start_detached({app});
}

void AutoBoosterService::_quit() {
  // The UI ends its loop only once this returns; asking it first closes an open confirmation,
  // so that the watcher is not left waiting for an answer while stop() waits for the watcher.
  if (ui_ != nullptr) ui_->quit();
  // May run on the UI's thread or the interrupt's. start() calls stop() again after the loop,
  // which is harmless because stop() can be repeated.
  stop();
}

// Blocks the calling thread until the service is told to stop, in whichever of the two ways
// applies.
void AutoBoosterService::_run_tray() {
  if (ui_ == nullptr || !ui_->tray_available()) {
    logger()->warn("Tray not available, running without icon");
  }
  if (ui_ == nullptr) {
    std::unique_lock guard(stop_lock_);
    // The condition is tested before sleeping and after each wake-up, so neither an earlier stop
    // nor a spurious wake-up is misread.
    stop_signal_.wait(guard, [this] { return _stopping(); });
    return;
  }
  // Without a tray the dialogs still need the UI's loop; Exit or an interrupt ends it.
  ui_->run_tray(_create_tray_menu(), "Auto Game Booster - Monitoring",
                [this](MenuItem::Action action) { _on_menu(action); });
}

void AutoBoosterService::start() {
  // Sets the flag and reads its old value in one step, so of two simultaneous calls only one goes
  // on.
  if (running_.exchange(true)) return;
  logger()->info("Starting Auto Game Booster Service...");
  stop_event_ = false;
  {
    std::lock_guard guard(watcher_lock_);
    // Cleared before the thread exists; done later, it could wipe out the report of a watcher that
    // ended quickly.
    watcher_done_ = false;
  }
  // std::thread has no join with a time limit, so the thread reports its own end through a flag
  // and a signal that stop() can wait on for a limited time.
  wmi_thread_ = std::thread([this] {
    _wmi_monitor_loop();
    std::lock_guard guard(watcher_lock_);
    watcher_done_ = true;
    watcher_ended_.notify_all();
  });
  _run_tray();
  // Exit or an interrupt has stopped the watching, or is still at it on another thread.
  stop();
}

void AutoBoosterService::stop() {
  // One stop at a time; a second caller waits for the first and has nothing left to do.
  std::lock_guard once(stop_once_lock_);
  // Nothing to do before a start or after a finished stop. A thread not yet joined still counts as
  // work, even with the running flag clear.
  if (!running_ && !wmi_thread_.joinable()) return;
  logger()->info("Stopping Auto Game Booster Service...");
  running_ = false;
  {
    // The flag changes under the lock that waiters hold while testing it. Otherwise a waiter could
    // test, miss the signal and then sleep on.
    std::lock_guard guard(stop_lock_);
    stop_event_ = true;
  }
  stop_signal_.notify_all();
  // The boost is undone before the wait below, so a watcher that is slow to end does not hold it
  // up.
  _deactivate_boost();
  if (wmi_thread_.joinable()) {
    std::unique_lock guard(watcher_lock_);
    const bool ended =
        watcher_ended_.wait_for(guard, kWatcherWait, [this] { return watcher_done_; });
    // The watcher needs this lock to report its end, so it is released before the thread is joined
    // or let go.
    guard.unlock();
    if (ended) {
      // Short, as the loop is over and only the end of the thread's function remains.
      wmi_thread_.join();
    } else {
      // Joining could block the exit without limit, and destroying a joinable std::thread would
      // terminate the program. The thread is let go, and the flag records that it may still be
      // using this object.
      wmi_thread_.detach();
      watcher_left_running_ = true;
    }
  }
  logger()->info("Service stopped");
}

}  // namespace auto_booster

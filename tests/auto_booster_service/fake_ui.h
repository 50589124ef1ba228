#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auto_booster_service/service_ui.h"

namespace auto_booster {

// A ServiceUi that answers the dialogs with what the test scripts and records what was shown.
class FakeUi final : public ServiceUi {
 public:
  using Confirm = std::function<std::optional<ConfirmationAnswer>(ProcessConfirmationDialog&)>;
  using Whitelist = std::function<bool(WhitelistDialog&)>;  // true: save

  bool tray = true;
  Confirm on_confirm = [](ProcessConfirmationDialog& dialog) {
    return std::optional(dialog._on_confirm());
  };
  Whitelist on_whitelist = [](WhitelistDialog&) { return false; };

  std::vector<std::string> tooltips;
  std::vector<TrayMenu> menus;
  std::vector<std::vector<Candidate>> asked;
  int quits = 0;  // guarded by loop_lock_ while a tray runs

  bool tray_available() override { return tray; }
  // Runs until quit(), as a real tray loop does.
  void run_tray(const TrayMenu& menu, const std::string& tooltip, MenuHandler) override {
    menus.push_back(menu);
    tooltips.push_back(tooltip);
    std::unique_lock guard(loop_lock_);
    loop_ended_.wait(guard, [this] { return quits > 0; });
  }
  void set_tooltip(const std::string& tooltip) override { tooltips.push_back(tooltip); }
  void set_menu(const TrayMenu& menu) override { menus.push_back(menu); }
  void quit() override {
    {
      std::lock_guard guard(loop_lock_);
      ++quits;
    }
    loop_ended_.notify_all();
  }
  std::optional<ConfirmationAnswer> confirm_processes(ProcessConfirmationDialog& dialog) override {
    asked.push_back(dialog.processes());
    return on_confirm(dialog);
  }
  void show_whitelist(WhitelistDialog& dialog, const SaveHandler& on_save) override {
    if (on_whitelist(dialog)) on_save(dialog);
  }

 private:
  std::mutex loop_lock_;
  std::condition_variable loop_ended_;
};

}  // namespace auto_booster

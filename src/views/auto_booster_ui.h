#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "views/view_context.h"

class QCheckBox;
class QFrame;
class QLabel;
class QWidget;

namespace utils {
class AutoGameBooster;
}

namespace views {

class ToggleSwitch;
class WhitelistManagerDialog;

// The auto booster panel as the Game Booster screen places it.
struct AutoBoosterSection {
  QWidget* container = nullptr;
  NavEntries nav;
  // The panel's part of the screen's synchronisation, on the screen's background thread.
  std::function<void()> sync;
};

// The card that switches the in-app auto booster, chooses its mode and auto-restore, shows its
// state and totals, opens the whitelist manager and registers the background program to start
// with Windows. Starting, stopping and registering run on workers.
class AutoBoosterPanel : public std::enable_shared_from_this<AutoBoosterPanel> {
 public:
  AutoBoosterPanel(ViewContext& context, utils::AutoGameBooster& booster);
  ~AutoBoosterPanel();

  [[nodiscard]] AutoBoosterSection build();

  void update_auto_booster_ui();
  void on_auto_booster_toggle_with_expand(bool on);
  void on_aggressive_mode_toggle(bool on);
  void update_whitelist_count();
  // Sets the start-with-Windows box from the registration, once per run (any thread).
  void _init_startup_checkbox();
  void _on_startup_checkbox_change(bool ticked);

 private:
  [[nodiscard]] QWidget* build_expanded(const nlohmann::ordered_json& settings);
  [[nodiscard]] QWidget* build_background_card();
  [[nodiscard]] QWidget* create_auto_setting_checkbox(const std::string& key, const QString& label,
                                                      const nlohmann::ordered_json& settings);
  void setup_callbacks();
  void expand(bool on);
  void show_mode(bool aggressive);
  void post(std::function<void()> fn) const;
  [[nodiscard]] QString text(std::string_view key) const;

  ViewContext& ctx_;
  utils::AutoGameBooster& booster_;
  std::unique_ptr<WhitelistManagerDialog> whitelist_dialog_;
  std::atomic<bool> startup_read_{false};

  QFrame* section_ = nullptr;
  QWidget* expanded_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* game_text_ = nullptr;
  QLabel* stats_text_ = nullptr;
  ToggleSwitch* toggle_switch_ = nullptr;
  ToggleSwitch* aggressive_switch_ = nullptr;
  QFrame* aggressive_container_ = nullptr;
  QLabel* mode_description_ = nullptr;
  QWidget* normal_mode_settings_ = nullptr;
  QWidget* aggressive_mode_info_ = nullptr;
  QLabel* whitelist_count_ = nullptr;
  QCheckBox* startup_checkbox_ = nullptr;
  QLabel* startup_note_ = nullptr;
};

[[nodiscard]] AutoBoosterSection build_auto_booster_section(
    ViewContext& context, std::shared_ptr<AutoBoosterPanel>& panel);

}  // namespace views

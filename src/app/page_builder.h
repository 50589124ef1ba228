#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/logger.h>

#include "app/page_frame.h"
#include "email_marketing/backend_client.h"
#include "optimizers/optimizer.h"
#include "optimizers/restore_point.h"
#include "platform/game_controllers.h"
#include "platform/http.h"
#include "platform/process_locks.h"
#include "platform/process_tree.h"
#include "platform/windows.h"
#include "utils/app_settings_io.h"
#include "utils/app_state.h"
#include "utils/booster/auto_game_booster.h"
#include "utils/benchmark.h"
#include "utils/gamepad_handler.h"
#include "utils/maker_site.h"
#include "utils/scanner.h"
#include "utils/shadow_profile.h"
#include "utils/timer_resolution.h"
#include "utils/windows_version.h"
#include "views/app_startup.h"
#include "views/benchmark_dialogs.h"
#include "views/gamepad_navigation.h"
#include "views/language_change.h"
#include "views/option_records.h"
#include "views/settings_dialog.h"
#include "views/update_checker.h"
#include "views/view_context.h"
#include "views/view_switching.h"
#include "views/virtual_keyboard.h"

namespace app {

inline constexpr const char* APP_TITLE = "Torvane";
inline constexpr const char* VERSION = "1.0.0";

// What the page builder is given by the entry.
struct AppEnvironment {
  platform::Windows& windows;
  platform::OwnProcessTree& process_tree;
  std::filesystem::path data_dir;
  std::filesystem::path assets_dir;
  // The running executable when the program runs as its packaged copy; absent otherwise.
  std::optional<std::filesystem::path> executable;
  // Keeps what must outlive the process (the simulated PC) at closing.
  std::function<void()> keep_machine;
  // The header's figures; the header keeps "--%" while this is empty.
  views::SystemStatsSource get_system_stats;
  // The screens' builders, in call order; an absent screen has none.
  std::vector<views::ViewBuilder> builders;
  // The game controller input and whether a gamepad was found at start-up.
  platform::GameControllers* controllers = nullptr;
  bool gamepad_available = false;
  // When the process started, for the start-up timing line.
  std::chrono::steady_clock::time_point process_started = std::chrono::steady_clock::now();
  // The web backend's transport; nothing is sent to the backend while it is null.
  platform::HttpClient* http = nullptr;
  // BACKEND_URL: the build's, absent when the build names no backend host.
  std::optional<std::string> backend_url = utils::backend_url();
  // Ends the event loop with an exit status (declining the disclaimer); QCoreApplication::exit
  // when empty.
  std::function<void(int)> quit;
  // The locks the in-app booster shares its configuration file under; no in-app booster
  // without them.
  platform::ProcessLocks* locks = nullptr;
};

// Background work that uses the page builder's objects, counted so that they outlive it.
class RunningTasks {
 public:
  void begin();
  void end();
  void wait_all();

 private:
  std::mutex lock_;  // guards count_
  std::condition_variable ended_;
  int count_ = 0;
};

// The page builder: creates the shared state and the long-lived objects, calls the screens'
// builders, lays out and shows the window, runs the disclaimer gate and the start-up after it,
// and ends the program at closing. Everything runs on the UI thread unless said otherwise.
class PageBuilder {
 public:
  explicit PageBuilder(AppEnvironment environment);
  ~PageBuilder();
  PageBuilder(const PageBuilder&) = delete;
  PageBuilder& operator=(const PageBuilder&) = delete;

  // Builds and shows the page, then returns.
  void main();

  void on_menu_click(int index);
  // Opens the settings dialog (the sidebar's Settings button).
  void open_settings_dialog();

  void on_disclaimer_complete(bool accepted);
  // The start-up once the disclaimer is accepted.
  void initialize_app();
  // Saves the settings and ends the program's process tree.
  void close_window();

  [[nodiscard]] PageFrame& page() { return *page_; }
  [[nodiscard]] views::ViewSwitcher& switcher() { return *switcher_; }
  [[nodiscard]] utils::AppState& state() { return state_; }
  [[nodiscard]] utils::SettingsStore& settings() { return *app_settings_; }
  [[nodiscard]] const views::NavigationConfig& navigation() const { return navigation_; }
  [[nodiscard]] views::GamepadNavigation& gamepad_navigation() { return *gamepad_navigation_; }
  [[nodiscard]] views::VirtualKeyboard& keyboard() { return *keyboard_; }
  [[nodiscard]] views::OptionRecord& quick_optimize_options() { return quick_optimize_options_; }
  [[nodiscard]] views::OptionRecord& full_optimize_options() { return full_optimize_options_; }
  [[nodiscard]] views::OptionRecord& debloat_options() { return debloat_options_; }
  [[nodiscard]] views::GameBoosterState& game_booster_state() { return game_booster_state_; }
  [[nodiscard]] utils::AutoGameBooster* auto_booster() { return auto_booster_.get(); }
  [[nodiscard]] std::string current_lang() const;
  // The window's one shared timer tool, made on the first call.
  [[nodiscard]] utils::TimerResolution* get_timer_resolver();
  // The one gaming benchmark, made on the first call.
  [[nodiscard]] utils::GamingBenchmark* get_gaming_benchmark();
  [[nodiscard]] views::UpdateBanner* update_banner() const { return update_banner_; }
  [[nodiscard]] views::OverlayDialog* settings_dialog() const { return settings_dialog_; }
  [[nodiscard]] const views::SettingsControls& settings_controls() const {
    return settings_controls_;
  }
  [[nodiscard]] views::LanguageDropdown* language_dropdown() const { return language_dropdown_; }

 private:
  void load_settings();
  void build_page();
  void build_views();
  views::ViewContext make_context();
  void show_centred();
  void start_timer_reapply();
  void build_update_banner();
  void build_settings_dialog();

  void start_backend_tasks();
  // Declining the disclaimer: ends the program with status 0 and writes no setting.
  void end_declined();

  AppEnvironment env_;
  std::shared_ptr<spdlog::logger> logger_;
  std::unique_ptr<utils::SettingsStore> app_settings_;
  mutable std::mutex lang_lock_;  // guards current_lang_
  std::string current_lang_ = "en";
  utils::AppState state_;
  utils::WindowsVersion windows_version_;
  // The engine's own timer tool, for its timer steps; made before the engine.
  std::unique_ptr<utils::TimerResolution> engine_timer_;
  std::mutex timer_lock_;  // guards timer_resolver_
  std::unique_ptr<utils::TimerResolution> timer_resolver_;
  std::unique_ptr<optimizers::Torvane> optimizer_;
  std::unique_ptr<optimizers::RestorePoints> restore_points_;
  std::unique_ptr<utils::SystemScanner> scanner_;
  std::mutex benchmark_lock_;  // guards benchmark_
  std::unique_ptr<utils::GamingBenchmark> benchmark_;
  std::unique_ptr<views::BenchmarkDialogs> benchmark_dialogs_;
  std::unique_ptr<utils::ShadowProfile> shadow_profile_;
  bool is_shadow_profile_ = false;
  views::OptionRecord quick_optimize_options_;
  views::OptionRecord full_optimize_options_;
  views::OptionRecord debloat_options_;
  views::GameBoosterState game_booster_state_;
  std::unique_ptr<booster::ConfigStore> booster_config_;
  std::unique_ptr<utils::AutoGameBooster> auto_booster_;
  std::unique_ptr<PageFrame> page_;
  std::unique_ptr<views::ViewSwitcher> switcher_;
  std::unique_ptr<views::ViewContext> context_;
  views::NavigationConfig navigation_;
  std::unique_ptr<views::VirtualKeyboard> keyboard_;
  std::unique_ptr<views::GamepadNavigation> gamepad_navigation_;
  std::unique_ptr<utils::GamepadHandler> gamepad_handler_;
  std::unique_ptr<email_marketing::BackendClient> backend_;
  views::UpdateBanner* update_banner_ = nullptr;
  views::UpdateBannerControls update_banner_controls_;
  views::OverlayDialog* settings_dialog_ = nullptr;
  views::SettingsControls settings_controls_;
  views::LanguageDropdown* language_dropdown_ = nullptr;
  QLabel* settings_status_ = nullptr;
  std::unique_ptr<views::LanguageChange> language_change_;
  bool initialized_ = false;
  std::shared_ptr<RunningTasks> running_ = std::make_shared<RunningTasks>();
};

}  // namespace app

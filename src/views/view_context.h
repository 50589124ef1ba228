#pragma once

#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <QList>
#include <QString>

#include "optimizers/optimizer.h"
#include "optimizers/restore_point.h"
#include "platform/clock.h"
#include "utils/app_settings_io.h"
#include "utils/app_state.h"
#include "utils/colors.h"
#include "utils/windows_version.h"
#include "views/option_records.h"
#include "views/ui_helpers.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QProgressBar;
class QWidget;

namespace platform {
class Processes;
}  // namespace platform

namespace utils {
class GamingBenchmark;
class SystemScanner;
class ShadowProfile;
class AutoGameBooster;
class TimerResolution;
}  // namespace utils

namespace views {

class OverlayHost;

// The views in the order of the content stack.
inline constexpr std::array<std::string_view, 9> kViewOrder = {
    "scan",        "results",          "quick_optimize", "full_optimize", "debloat",
    "maintenance", "timer_resolution", "game_booster",   "shadow_profile"};

// A view's rows or buttons that the focus navigation walks; long-lived, refilled in place by
// the view that owns them.
using RowList = std::vector<QWidget*>;
using ButtonList = std::vector<QAbstractButton*>;

// What the frame hands every view builder. Built once, after every long-lived object exists;
// a builder may keep it for the life of the window. Optional objects are null while the
// subsystem that makes them is absent, optional functions empty.
struct ViewContext {
  QWidget* page;
  OverlayHost& overlays;
  utils::AppState& state;
  // The lock of `state`, the caches, the option records, selected_issues and
  // game_booster_state.
  std::mutex& state_lock;
  // app_settings with its lock: update() is one change-and-save under settings_lock.
  utils::SettingsStore& app_settings;
  std::function<bool()> save_app_settings;
  std::function<bool(bool)> set_busy;
  std::function<std::string_view(std::string_view key, std::string_view lang)> get_text;
  // The current language; read it when a handler or worker starts, it may change.
  std::function<std::string()> get_lang;
  const utils::ColorTable& colors;
  const utils::SeverityColorTable& severity_colors;
  std::chrono::seconds CACHE_TTL = utils::CACHE_TTL;
  std::shared_ptr<spdlog::logger> logger;
  std::filesystem::path data_dir;
  optimizers::Torvane& optimizer;
  optimizers::RestorePoints& restore_points;
  utils::SystemScanner* scanner = nullptr;
  utils::ShadowProfile* shadow_profile = nullptr;
  bool is_shadow_profile = false;
  utils::AutoGameBooster* auto_booster = nullptr;
  GameBoosterState& game_booster_state;
  OptionRecord& quick_optimize_options;
  OptionRecord& full_optimize_options;
  OptionRecord& debloat_options;
  // The window's one timer tool, made on first call.
  std::function<utils::TimerResolution*()> get_timer_resolver;
  std::function<void(const std::string& view_id)> show_view;
  std::function<void(const QString& title, const QString& content)> show_info_dialog;
  std::function<void(const QString& title, const QString& message, std::function<void()>)>
      show_confirmation_dialog;
  // On a worker thread: a restore point named `operation_name`, its outcome in `status_text`.
  std::function<bool(const std::string& operation_name, QLabel* status_text)>
      _create_restore_point_with_ui;
  std::function<optimizers::ProgressCallback(QProgressBar*, QLabel*, QLabel*, int max_len)>
      _make_progress_callback;
  std::function<QFrame*(QLabel* status, QLabel* percent, QProgressBar*, const QList<QWidget*>&)>
      create_progress_container;
  std::function<void()> mark_optimization_done;
  std::function<void()> show_benchmark_history;
  // The one gaming benchmark, made on first call; null while there is none.
  std::function<utils::GamingBenchmark*()> get_gaming_benchmark;
  // The machine's programs, for the restart offer.
  platform::Processes* processes = nullptr;
  // The machine's clocks: the wall time of the switch-state caches and the waits of the
  // screens' runs; the system's own when null.
  platform::Clock* clock = nullptr;
  platform::Sleeper* sleeper = nullptr;
  // The running Windows's version; null when unknown, which reads as Windows 11.
  utils::WindowsVersion* windows_version = nullptr;
  // The installed physical memory in bytes; absent when the machine cannot tell.
  std::function<std::optional<std::uint64_t>()> total_physical_memory;
};

// One row of the results list as the navigation toggles it.
struct ResultsContainer {
  QWidget* container = nullptr;
  QAbstractButton* checkbox = nullptr;
  std::string fix_action;
};

// A view's entries of the navigation record, by group and key. The forms the navigation reads
// are listed in views/gamepad_navigation.h.
struct NavEntries {
  std::map<std::string, std::shared_ptr<RowList>> containers;
  std::map<std::string, std::shared_ptr<ButtonList>> buttons;
  std::map<std::string, std::any> widgets;
  std::map<std::string, std::any> callbacks;
};

// What a builder answers for one view.
struct ViewParts {
  std::string view_id;
  std::string name;                     // English label of the language change's restart note
  QWidget* view = nullptr;              // the root, built hidden; the frame owns it once placed
  std::shared_ptr<ButtonList> buttons;  // focus order; null when none
  NavEntries nav;
  std::function<void(const std::string& lang)> rebuild;
  // Runs on a background thread; its answered step runs on the UI thread.
  BackgroundTask sync;
  // After the view is made visible and before it is refreshed; true when it applied cached
  // states itself, which spares the background synchronisation.
  std::function<bool()> on_show;
  std::function<void()> ensure_built;
  std::optional<std::string> rest_color;  // a COLORS key
  std::shared_ptr<RowList> switch_containers;
  std::vector<QWidget*> overlays;  // dialogs the frame adds to the page's overlay layer
};

// A builder of one subsystem's views. Builders run once, in the list's order, on the UI
// thread, before the window is shown.
struct ViewBuilder {
  std::string name;
  std::function<std::vector<ViewParts>(ViewContext&)> build;
};

// The navigation's record: every view's entries merged, and the frame's own.
struct NavigationConfig {
  NavEntries entries;
  std::map<std::string, std::shared_ptr<ButtonList>> view_buttons_map;
  std::map<std::string, std::string> rest_colors;
};

// Merges one view's entries; a key already present keeps its first value.
void merge_nav(NavigationConfig& config, const ViewParts& parts);

// Shows the info dialog with two texts of the table, in the language of the moment.
void show_info_texts(const ViewContext& ctx, std::string_view title_key,
                     std::string_view content_key);

// The context's sleeper, or the system's when it has none.
[[nodiscard]] platform::Sleeper& context_sleeper(const ViewContext& ctx);

// Position of a view id in the content stack; absent for an unknown id.
[[nodiscard]] std::optional<std::size_t> view_position(std::string_view view_id);

}  // namespace views

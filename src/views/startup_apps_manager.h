#pragma once

#include <atomic>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>

#include "optimizers/startup_apps.h"
#include "views/menu.h"
#include "views/ui_helpers.h"
#include "views/view_context.h"

class QFrame;
class QLabel;
class QVBoxLayout;

namespace views {

class ToggleSwitch;

// One startup entry among all that the engine lists: two entries may share a name (the same
// value name in both Run keys, or Tool.lnk beside Tool.url in the Startup folder), never all
// three of these.
struct StartupKey {
  std::string location;
  std::string name;
  std::string path;

  auto operator<=>(const StartupKey&) const = default;
};

[[nodiscard]] StartupKey startup_key(const optimizers::StartupApp& app);

// The list of the last load. UI thread only.
struct StartupAppsState {
  std::vector<optimizers::StartupApp> apps;  // in the engine's order
  std::map<StartupKey, ToggleSwitch*> controls;
  // The row containers in list order; each load puts a new list here.
  std::shared_ptr<RowList> containers = std::make_shared<RowList>();
};

// Where the panel writes: its list and count, and the Maintenance page's status line.
struct StartupPanel {
  QVBoxLayout* column = nullptr;  // of startup_apps_container
  QLabel* count = nullptr;        // startup_apps_status
  // The status text in a colour of the theme.
  std::function<void(const QString& text, std::string_view color)> set_status;
  // The result text beside it.
  std::function<void(const QString& text)> set_result;
};

// The outcome of Disable Recommended as the status line shows it.
struct DisableOutcome {
  QString status;
  std::string_view color;
  QString result;  // the entries that stayed enabled, with why; empty when none
};
[[nodiscard]] DisableOutcome disable_outcome(const optimizers::StartupDisableSummary& summary,
                                             std::string_view lang, const TextLookup& get_text,
                                             const utils::ColorTable& colors);

// "…/Spotify.exe" shown as its first 50 characters followed by "..." when longer.
[[nodiscard]] QString shown_path(const std::string& path);

// The startup panel of the Maintenance page: loads the entries, switches one at a time and
// disables the recommended ones. Loads read the engine on a worker and fill the list on the UI
// thread in one step; a load older than the one shown is dropped.
class StartupAppsManager {
 public:
  StartupAppsManager(ViewContext& ctx, StartupPanel panel);
  // Waits for its workers; in the program the window outlives them.
  ~StartupAppsManager();
  StartupAppsManager(const StartupAppsManager&) = delete;
  StartupAppsManager& operator=(const StartupAppsManager&) = delete;

  // On a worker: reads the entries in the current language; answers the step that shows them,
  // for the UI thread. Never throws.
  [[nodiscard]] UiStep load_startup_apps();
  // The switch handler of a row (UI thread).
  void toggle_startup_app(const optimizers::StartupApp& app_info, bool enabled);
  // The click handlers of Disable Recommended and Refresh (UI thread); each starts a worker.
  void disable_all_recommended();
  void refresh_startup_apps();

  [[nodiscard]] const StartupAppsState& state() const noexcept { return state_; }
  [[nodiscard]] RowList rows() const { return *state_.containers; }
  // How many of its workers have not ended yet.
  [[nodiscard]] int working() const noexcept { return working_.load(); }

 private:
  void show_list(int generation, const std::string& lang,
                 const std::vector<optimizers::StartupApp>& apps);
  void show_load_error(int generation, const std::string& error);
  void clear_column();
  [[nodiscard]] QFrame* make_row(const optimizers::StartupApp& app, const std::string& lang);
  void show_count();
  // Starts `body` on a named worker that this object waits for.
  void start_worker(const char* name, std::function<void()> body);
  void on_ui(std::function<void()> fn);

  ViewContext& ctx_;
  const StartupPanel panel_;
  StartupAppsState state_;
  std::atomic<int> load_generation_{0};  // the newest load started
  int shown_generation_ = 0;             // the load on the screen; UI thread only
  std::atomic<int> working_{0};
  // The target of the posts to the UI thread; destroyed first, so none runs after the panel.
  std::unique_ptr<QObject> ui_context_ = std::make_unique<QObject>();
};

}  // namespace views

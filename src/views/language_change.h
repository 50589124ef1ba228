#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <QString>

#include "utils/app_settings_io.h"
#include "utils/app_state.h"
#include "views/menu.h"
#include "views/settings_dialog.h"
#include "views/view_switching.h"

class QLabel;
class QObject;
class QWidget;

namespace views {

// The views in the order the language change re-texts them.
inline constexpr std::array<std::string_view, 9> kRetextOrder = {
    "quick_optimize",   "debloat",        "full_optimize", "game_booster", "maintenance",
    "timer_resolution", "shadow_profile", "scan",          "results"};

struct RetextScreen {
  std::string view_id;
  std::string name;  // the English label of the restart note
  std::function<void(const std::string& lang)> rebuild;
};

// The present views that have a re-text, in kRetextOrder; absent views are left out.
[[nodiscard]] std::vector<RetextScreen> retext_screens(const ViewSwitcher& switcher);

struct RetextResult {
  std::vector<std::string> rebuilt;
  std::vector<std::string> failed;
};

// Re-texts the screens one per turn of the event loop of `context`'s thread, so that the page
// stays alive (the Apply button's ring turns) between screens; then calls `done`. A screen
// whose re-text throws is logged and listed as failed, and the others go on. Dropped when
// `context` is destroyed first.
void rebuild_screens_stepwise(QObject* context, std::vector<RetextScreen> screens, std::string lang,
                              std::shared_ptr<spdlog::logger> logger,
                              std::function<void(RetextResult)> done);

// The pieces the language change re-texts and the state it changes.
struct LanguageChangeParts {
  QWidget* page = nullptr;  // refreshed at the end; the UI thread's steps run on its thread
  SettingsControls controls;
  LanguageDropdown* language_dropdown = nullptr;
  QLabel* status_text = nullptr;
  Sidebar* sidebar = nullptr;
  utils::SettingsStore* app_settings = nullptr;
  utils::AppState* state = nullptr;
  TextLookup get_text;
  std::function<std::string()> get_lang;
  std::function<void(const std::string&)> set_lang;
  // The present screens in re-text order, asked for at each change.
  std::function<std::vector<RetextScreen>()> screens;
  // Starts `work` on a daemon thread.
  std::function<void(std::function<void()> work)> start_worker;
  std::shared_ptr<spdlog::logger> logger;
};

// The settings dialog's language change. Apply starts it on the UI thread; the save runs on a
// worker; the re-text of the dialog, the sidebar and every screen runs on the UI thread, one
// screen per turn of the event loop, and the Apply button is ready again at the end whatever
// happened.
class LanguageChange {
 public:
  explicit LanguageChange(LanguageChangeParts parts) : parts_(std::move(parts)) {}

  // _apply_language_change: the Apply click.
  void _apply_language_change();
  // on_language_change: the worker's part, the save of the new language.
  void on_language_change(const std::string& lang);

 private:
  void retext(const std::string& lang);
  void finish(const std::string& lang, const RetextResult& result);

  LanguageChangeParts parts_;
};

// The status line's restart note: a line break, "⚠ ", `restart_needed`, ": " and the names.
[[nodiscard]] QString restart_note(const TextLookup& get_text, std::string_view lang,
                                   const std::vector<std::string>& failed);

}  // namespace views

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auto_booster_service/confirmation_dialog.h"
#include "auto_booster_service/whitelist_dialog.h"

namespace auto_booster {

// One entry of the tray menu; a disabled entry is a heading, a divider or the status line.
struct MenuItem {
  enum class Action { none, normal_mode, aggressive_mode, manage_whitelist, open_app, exit };

  std::string text;
  Action action = Action::none;
  bool enabled = true;
  bool radio = false;
  bool checked = false;

  bool operator==(const MenuItem&) const = default;
};

using TrayMenu = std::vector<MenuItem>;

// What the background program shows: the tray icon with its menu and the two dialogs. On
// Windows the Win32 API, on Linux a thin Qt form; tests hand the program a fake.
class ServiceUi {
 public:
  using MenuHandler = std::function<void(MenuItem::Action)>;
  using SaveHandler = std::function<void(const WhitelistDialog&)>;

  virtual ~ServiceUi() = default;

  // Whether this desktop can show a tray icon.
  [[nodiscard]] virtual bool tray_available() = 0;
  // Shows the icon where the desktop has a tray, and runs the UI on the calling thread until
  // quit(); a chosen menu entry reaches `on_choice` on that thread.
  virtual void run_tray(const TrayMenu& menu, const std::string& tooltip,
                        MenuHandler on_choice) = 0;
  // May be called from any thread, also before the tray runs or after it has ended.
  virtual void set_tooltip(const std::string& tooltip) = 0;
  virtual void set_menu(const TrayMenu& menu) = 0;
  // Ends run_tray and closes the open dialogs as cancelled.
  virtual void quit() = 0;

  // Shows the confirmation dialog and blocks the caller until it closes; absent when it was
  // cancelled or closed.
  [[nodiscard]] virtual std::optional<ConfirmationAnswer> confirm_processes(
      ProcessConfirmationDialog& dialog) = 0;
  // Shows the whitelist dialog and blocks the caller until it closes; `on_save` runs when the
  // user saves, before the window closes.
  virtual void show_whitelist(WhitelistDialog& dialog, const SaveHandler& on_save) = 0;
};

}  // namespace auto_booster

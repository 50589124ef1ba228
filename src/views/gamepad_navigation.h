#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <QObject>

#include "utils/app_state.h"
#include "utils/colors.h"
#include "utils/gamepad_handler.h"
#include "views/focus_model.h"
#include "views/overlay_host.h"
#include "views/view_context.h"
#include "views/virtual_keyboard.h"

class QAbstractButton;
class QAbstractScrollArea;
class QWidget;

namespace views {

// The keyboard and controller focus navigation over the page: the focus model of
// focus_model.h applied to the widgets that the views hand over, with its focus marks.
//
// What a view hands over, through its ViewParts (the page builder merges them):
// - `buttons`: the view's action buttons in focus order; only the shown ones take the focus.
// - `rest_color` and the rows' own style: a focus mark is taken off by giving a control back
//   the style sheet it had, so the built look is the resting look.
// - `nav.containers`: `quick_left`/`quick_right`, `full_left`/`full_right`,
//   `debloat_left`/`debloat_right`, `booster_left`/`booster_right`: the rows of each column,
//   long-lived lists refilled in place. A row is a box whose layout (or the first row layout in
//   it) holds its switch or checkbox, a checkable QAbstractButton, as a direct child; Enter
//   clicks it as the user would, so its handler runs from `clicked`. A row that is hidden or
//   whose switch is disabled is passed over.
// - `nav.buttons`: `game_booster_buttons` (activate, deactivate), `booster_activate`,
//   `booster_deactivate` (lists of one).
// - `nav.widgets`, as QWidget* unless said: `full_optimize_normal_content`,
//   `startup_apps_container`, `results_list` (scrolled by the right stick: a scroll area or a
//   widget inside one); `startup_apps_state` (std::function<RowList()>: the startup rows now);
//   `results_containers_list` (std::shared_ptr<RowList>) with `results_containers`
//   (std::shared_ptr<std::vector<ResultsContainer>>, same order); `auto_booster_section`,
//   `aggressive_mode_container`, `auto_booster_toggle_switch`, `aggressive_mode_switch`;
//   `shadow_create_content`, `shadow_field_containers` (std::shared_ptr<RowList>, password
//   frame first), `shadow_password_field`, `shadow_confirm_field` (QLineEdit).
// - `nav.callbacks`: `update_slider_focus` (std::function<void(bool)>), `adjust_slider`
//   (std::function<void(const std::string&)>, "left" or "right"), `auto_booster_is_enabled`
//   (std::function<bool()>), `on_auto_booster_toggle_with_expand` and
//   `on_aggressive_mode_toggle` (ControlHandler: called with the switch after it was flipped;
//   without them the switch is clicked).
// Enter on a disabled control does nothing. While any dialog is open, keys and controller
// input go to the topmost dialog instead (the on-screen keyboard is one).
class GamepadNavigation : public QObject {
 public:
  struct Frame {
    utils::AppState& state;
    QWidget* page;
    OverlayHost& overlays;
    VirtualKeyboard& keyboard;
    const utils::ColorTable& colors;
    std::shared_ptr<spdlog::logger> logger;
    // Seconds since the epoch, for the debounce.
    std::function<double()> now_seconds;
  };

  GamepadNavigation(const NavigationConfig& config, Frame frame);

  void navigate_up();
  void navigate_down();
  void navigate_left();
  void navigate_right();
  void select_current();
  void go_back();

  // The page's keyboard handler: the arrows, Enter and Escape; answers whether it took the key.
  bool on_keyboard(int key);

  // A controller action for the controller's threads: it hands `normal_action` to the UI
  // thread, or `dialog_key` to the topmost dialog while one is open.
  [[nodiscard]] std::function<void()> make_gamepad_handler(DialogKey dialog_key,
                                                           std::function<void()> normal_action);
  // The six controller adapters and the two scroll steps.
  [[nodiscard]] utils::GamepadCallbacks controller_callbacks();
  // One 50-pixel scroll step of the shown view (or of the open dialog); from any thread. A
  // step that comes while the previous one still scrolls is dropped.
  void gamepad_scroll_up();
  void gamepad_scroll_down();

  [[nodiscard]] bool is_two_column_view() const;
  [[nodiscard]] RowList get_containers_for_column(Column column) const;
  [[nodiscard]] RowList get_current_column_containers() const;
  [[nodiscard]] ButtonList get_current_buttons() const;
  [[nodiscard]] QAbstractScrollArea* get_scrollable_content() const;
  [[nodiscard]] ViewShape shape() const;

  void update_content_focus();
  void update_button_focus();
  void update_auto_booster_focus();
  void update_shadow_field_focus();
  void update_slider_focus();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] std::string current_view() const;
  [[nodiscard]] FocusPosition position() const;
  void set_position(const FocusPosition& position);
  [[nodiscard]] bool debounced();
  void apply(const FocusMove& move);
  void repaint(FocusArea area);
  void run(const FocusAction& action);
  void toggle_focused_switch(int index, Column column);
  void click_focused_button(int index);
  void flip_switch(const char* switch_key, const char* handler_key);
  void scroll(int pixels);

  [[nodiscard]] QWidget* widget(const std::string& key) const;
  [[nodiscard]] RowList widget_list(const std::string& key) const;
  [[nodiscard]] ButtonList button_list(const std::string& key) const;
  [[nodiscard]] QWidget* view_root() const;
  template <class Fn>
  [[nodiscard]] const Fn* callback(const std::string& key) const;

  const NavigationConfig& config_;
  Frame frame_;
  std::atomic<bool> scroll_in_progress_{false};
};

}  // namespace views

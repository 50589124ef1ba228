#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace views {

// The keyboard and controller focus as a pure model: where the focus is, what the shown view
// offers, and the moves between them, with no widget in sight. The Qt layer
// (gamepad_navigation.h) fills a ViewShape from the widgets at each move, applies the answered
// position and carries out the answered action.

enum class FocusArea {
  menu,
  content,
  buttons,
  slider,
  shadow_fields,
  auto_booster,
  aggressive_mode
};
enum class Column { left, right };

[[nodiscard]] std::string_view to_string(FocusArea area);
[[nodiscard]] std::optional<FocusArea> focus_area_from(std::string_view text);
[[nodiscard]] std::string_view to_string(Column column);

// The focus fields of AppState.
struct FocusPosition {
  FocusArea area = FocusArea::menu;
  int current_menu = 0;
  Column column = Column::left;
  int content_index = 0;
  int button_index = 0;
  int shadow_field_index = 0;

  friend bool operator==(const FocusPosition&, const FocusPosition&) = default;
};

// What the shown view offers the focus. Rows are given per column by whether each one can take
// the focus (a row whose switch is disabled cannot, and moves pass over it); one-list views
// give the same list for both columns. Buttons count only the shown ones.
struct ViewShape {
  std::string view_id;
  int menu_entries = 0;
  std::vector<bool> left_rows;
  std::vector<bool> right_rows;
  int buttons = 0;
  bool shadow_create_shown = false;  // the gaming account's create panel with its two frames
  int shadow_frames = 0;
  bool auto_booster_shown = false;  // the Game Booster's auto-booster card
  bool auto_booster_enabled = false;
};

[[nodiscard]] bool is_two_column_view(std::string_view view_id);

// What Select and Back ask the Qt layer to do.
struct FocusAction {
  enum class Kind {
    none,
    menu_click,    // index: the sidebar entry to show
    toggle_row,    // index, column: flip the row's switch
    click_button,  // index
    toggle_auto_booster,
    toggle_aggressive_mode,
    open_keyboard,  // index: the password frame
    show_view,      // view_id
    slider_step,    // step: -1 left, +1 right
  };
  Kind kind = Kind::none;
  int index = 0;
  Column column = Column::left;
  int step = 0;
  std::string view_id;

  friend bool operator==(const FocusAction&, const FocusAction&) = default;
};

struct FocusMove {
  FocusPosition position;
  FocusAction action;
};

[[nodiscard]] FocusMove navigate_up(const FocusPosition& at, const ViewShape& view);
[[nodiscard]] FocusMove navigate_down(const FocusPosition& at, const ViewShape& view);
[[nodiscard]] FocusMove navigate_left(const FocusPosition& at, const ViewShape& view);
[[nodiscard]] FocusMove navigate_right(const FocusPosition& at, const ViewShape& view);
[[nodiscard]] FocusMove select_current(const FocusPosition& at, const ViewShape& view);
[[nodiscard]] FocusMove go_back(const FocusPosition& at, const ViewShape& view);

}  // namespace views

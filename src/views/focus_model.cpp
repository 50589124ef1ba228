/*
 * Works out where the keyboard and controller focus goes next, from a position and the shape of
 * the shown view alone. The entry functions switch on the focused area and answer a whole new
 * position plus an action; Up and Down from the buttons go through helpers, because the button
 * layout differs by view id. No state is kept between calls, so the caller must store the answered
 * position and pass it back with a fresh ViewShape. A move leaves the indices of other areas in
 * the position, so an index can be older than the view, and the row searches clamp it.
 */
#include "views/focus_model.h"

#include <algorithm>
#include <array>
#include <utility>

namespace views {
namespace {

using Area = FocusArea;
using Kind = FocusAction::Kind;

// Serves both directions: to_string searches it by area, focus_area_from by name. An area added to
// the enum needs an entry here and a larger array size, otherwise to_string answers "menu" for it.
constexpr std::array<std::pair<FocusArea, std::string_view>, 7> kAreaNames = {{
    {Area::menu, "menu"},
    {Area::content, "content"},
    {Area::buttons, "buttons"},
    {Area::slider, "slider"},
    {Area::shadow_fields, "shadow_fields"},
    {Area::auto_booster, "auto_booster"},
    {Area::aggressive_mode, "aggressive_mode"},
}};

// The rows of one column, and the moves over those that can take the focus.
class Rows {
 public:
  // Keeps a reference, not a copy, so a Rows must not outlive the ViewShape it was made from.
  explicit Rows(const std::vector<bool>& focusable) : focusable_(focusable) {}

  [[nodiscard]] int size() const { return static_cast<int>(focusable_.size()); }
  [[nodiscard]] bool any() const { return first().has_value(); }
  [[nodiscard]] std::optional<int> first() const { return below(-1); }
  [[nodiscard]] std::optional<int> last() const { return above(size()); }
  // An index past the end is cut to size() first, so with 3 rows both 3 and 9 begin the search at
  // row 2; last() relies on this.
  [[nodiscard]] std::optional<int> above(int index) const {
    for (int i = std::min(index, size()) - 1; i >= 0; --i) {
      if (focusable_[static_cast<std::size_t>(i)]) return i;
    }
    return std::nullopt;
  }
  // An index below -1 is raised to -1, so the search begins at row 0 at the earliest; an index
  // past the end finds nothing.
  [[nodiscard]] std::optional<int> below(int index) const {
    for (int i = std::max(index, -1) + 1; i < size(); ++i) {
      if (focusable_[static_cast<std::size_t>(i)]) return i;
    }
    return std::nullopt;
  }
  // The row nearest to `index` cut to this column: at or above it, else below; -1 for none.
  [[nodiscard]] int cut(int index) const {
    // With rows {on, off, off} and index 5, at becomes 2 and the upward search answers 0. With
    // {off, on} and index 0 nothing lies above, so the answer is 1. An empty column makes at -1.
    const int at = std::min(index, size() - 1);
    if (at < 0) return -1;
    if (focusable_[static_cast<std::size_t>(at)]) return at;
    if (const auto up = above(at)) return *up;
    return below(at).value_or(-1);
  }

 private:
  const std::vector<bool>& focusable_;
};

Rows rows_of(const ViewShape& view, Column column) {
  return Rows(column == Column::left ? view.left_rows : view.right_rows);
}

Rows current_rows(const FocusPosition& at, const ViewShape& view) {
  return rows_of(view, at.column);
}

bool is_one_of(std::string_view id, std::initializer_list<std::string_view> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Callers also pass an edited copy, so the focus can still move within its area; what is certain
// is that no action is asked for.
FocusMove stay(const FocusPosition& at) { return {at, {}}; }

// Only the area changes by default, so the remembered column and indices survive a visit to the
// menu.
FocusMove to_menu(FocusPosition at, bool reset_column = false) {
  at.area = Area::menu;
  if (reset_column) at.column = Column::left;
  return {at, {}};
}

FocusMove to_buttons(FocusPosition at, int index) {
  at.area = Area::buttons;
  at.button_index = index;
  return {at, {}};
}

FocusMove to_content(FocusPosition at, Column column, int index) {
  at.area = Area::content;
  at.column = column;
  at.content_index = index;
  return {at, {}};
}

FocusMove to_area(FocusPosition at, Area area) {
  at.area = area;
  return {at, {}};
}

// The fallback 0 is for a column without a focusable row; up_from_buttons rules that out by
// testing any() first.
FocusMove to_last_row(const FocusPosition& at, const ViewShape& view) {
  return to_content(at, at.column, current_rows(at, view).last().value_or(0));
}

FocusMove with_action(const FocusPosition& at, FocusAction action) {
  return {at, std::move(action)};
}

FocusMove up_from_buttons(const FocusPosition& at, const ViewShape& view) {
  const std::string& id = view.view_id;
  const int button = at.button_index;
  const bool has_rows = current_rows(at, view).any();
  if (id == "maintenance") {
    // Button 0 comes before the rows and the others follow them in lines of four: Up from button 6
    // lands on 2, while 1 to 4 leave for the rows, or for button 0 when no row can take the focus.
    if (button >= 5) return to_buttons(at, button - 4);
    if (button >= 1) return has_rows ? to_last_row(at, view) : to_buttons(at, 0);
    return to_menu(at);
  }
  if (id == "game_booster" || id == "results") {
    // In the Game Booster every button but the first leads up into the rows; in results only
    // button 1 does.
    const bool into_rows = id == "game_booster" ? button > 0 : button == 1;
    if (into_rows) return has_rows ? to_last_row(at, view) : to_buttons(at, 0);
    return to_menu(at);
  }
  if (id == "shadow_profile") {
    // The fields are entered from below, so the last frame takes the focus: index 1 of 2 frames.
    if (!view.shadow_create_shown || view.shadow_frames == 0) return to_menu(at);
    FocusMove move = to_area(at, Area::shadow_fields);
    move.position.shadow_field_index = view.shadow_frames - 1;
    return move;
  }
  // Rows win over the slider, which is reached from here only when the column has no focusable
  // row.
  if (has_rows) return to_last_row(at, view);
  if (id == "timer_resolution") return to_area(at, Area::slider);
  return to_menu(at);
}

FocusMove down_from_buttons(const FocusPosition& at, const ViewShape& view) {
  const std::string& id = view.view_id;
  const int button = at.button_index;
  const Rows rows = current_rows(at, view);
  if (id == "maintenance") {
    if (button == 0) {
      if (const auto first = rows.first()) return to_content(at, at.column, *first);
      return view.buttons > 1 ? to_buttons(at, 1) : stay(at);
    }
    // The second line may be shorter: with 7 buttons, 2 goes down to 6, but 3 would need button 7
    // and stays.
    if (button <= 4 && button + 4 < view.buttons) return to_buttons(at, button + 4);
    return stay(at);
  }
  if (id == "game_booster") {
    // Down enters the left column whichever column was used last, unlike maintenance and results,
    // which keep at.column.
    if (const auto first = rows_of(view, Column::left).first()) {
      return to_content(at, Column::left, *first);
    }
    return stay(at);
  }
  if (id == "results" && button == 0) {
    if (const auto first = rows.first()) return to_content(at, at.column, *first);
    return view.buttons > 1 ? to_buttons(at, 1) : stay(at);
  }
  return stay(at);
}

// Left or right between the two columns; the index is cut to the other column.
FocusMove switch_column(const FocusPosition& at, const ViewShape& view, Column to) {
  // When the other column has no focusable row, cut answers -1; the column still changes, and
  // select_current then refuses the index.
  return to_content(at, to, rows_of(view, to).cut(at.content_index));
}

}  // namespace

std::string_view to_string(FocusArea area) {
  for (const auto& [value, name] : kAreaNames) {
    if (value == area) return name;
  }
  return "menu";
}

std::optional<FocusArea> focus_area_from(std::string_view text) {
  for (const auto& [value, name] : kAreaNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

std::string_view to_string(Column column) { return column == Column::left ? "left" : "right"; }

bool is_two_column_view(std::string_view view_id) {
  return is_one_of(view_id, {"quick_optimize", "full_optimize", "debloat", "game_booster"});
}

FocusMove navigate_up(const FocusPosition& at, const ViewShape& view) {
  switch (at.area) {
    case Area::menu: {
      // The sidebar does not wrap round at either end.
      if (at.current_menu <= 0) return stay(at);
      FocusPosition next = at;
      --next.current_menu;
      return stay(next);
    }
    case Area::content: {
      const Rows rows = current_rows(at, view);
      if (!rows.any()) return stay(at);
      if (const auto above = rows.above(at.content_index)) {
        return to_content(at, at.column, *above);
      }
      // In these views button 0 comes before the rows, so Up passes through it on the way to the
      // menu.
      if (is_one_of(view.view_id, {"maintenance", "game_booster", "results"}) && view.buttons > 0) {
        return to_buttons(at, 0);
      }
      return to_menu(at);
    }
    case Area::buttons:
      return up_from_buttons(at, view);
    case Area::shadow_fields: {
      if (at.shadow_field_index <= 0) return to_menu(at);
      FocusPosition next = at;
      --next.shadow_field_index;
      return stay(next);
    }
    case Area::auto_booster:
      // Up ends in the right column even when the card was entered from the left one.
      return to_content(at, Column::right, rows_of(view, Column::right).last().value_or(0));
    case Area::aggressive_mode:
      return to_area(at, Area::auto_booster);
    case Area::slider:
      return to_menu(at);
  }
  // Reached only by a value outside the enumerators. With no default label, compilers can warn
  // when a new area is not handled.
  return stay(at);
}

FocusMove navigate_down(const FocusPosition& at, const ViewShape& view) {
  switch (at.area) {
    case Area::menu: {
      if (at.current_menu >= view.menu_entries - 1) return stay(at);
      FocusPosition next = at;
      ++next.current_menu;
      return stay(next);
    }
    case Area::content: {
      const Rows rows = current_rows(at, view);
      if (!rows.any()) return stay(at);
      if (const auto below = rows.below(at.content_index)) {
        return to_content(at, at.column, *below);
      }
      // Tested before the button count because the Game Booster's buttons come before its rows, so
      // Down must not lead to them.
      if (view.view_id == "game_booster") {
        return view.auto_booster_shown ? to_area(at, Area::auto_booster) : stay(at);
      }
      if (view.buttons == 0) return stay(at);
      if (is_one_of(view.view_id, {"maintenance", "results"})) {
        // Button 0 was passed before the rows, so Down aims at button 1; with a single button,
        // min(1, 0) gives 0.
        return to_buttons(at, std::min(1, view.buttons - 1));
      }
      return to_buttons(at, 0);
    }
    case Area::buttons:
      return down_from_buttons(at, view);
    case Area::auto_booster:
      // The aggressive mode row can be entered only while the auto-booster is enabled.
      return view.auto_booster_enabled ? to_area(at, Area::aggressive_mode) : stay(at);
    case Area::aggressive_mode:
      return stay(at);
    case Area::shadow_fields: {
      if (at.shadow_field_index < view.shadow_frames - 1) {
        FocusPosition next = at;
        ++next.shadow_field_index;
        return stay(next);
      }
      return view.buttons > 0 ? to_buttons(at, 0) : stay(at);
    }
    case Area::slider:
      return view.buttons > 0 ? to_buttons(at, 0) : stay(at);
  }
  return stay(at);
}

FocusMove navigate_left(const FocusPosition& at, const ViewShape& view) {
  switch (at.area) {
    case Area::content:
      if (is_two_column_view(view.view_id) && at.column == Column::right) {
        return switch_column(at, view, Column::left);
      }
      // The column goes back to left here, whereas leaving from the buttons keeps it.
      return to_menu(at, true);
    case Area::buttons:
      if (view.buttons == 0) return stay(at);
      // Left follows the index, not the lines: in maintenance, button 5 goes to 4.
      if (at.button_index > 0) return to_buttons(at, at.button_index - 1);
      return to_menu(at);
    case Area::auto_booster:
    case Area::aggressive_mode:
    case Area::shadow_fields:
      return to_menu(at);
    case Area::slider:
      return with_action(at, {.kind = Kind::slider_step, .step = -1});
    case Area::menu:
      return stay(at);
  }
  return stay(at);
}

FocusMove navigate_right(const FocusPosition& at, const ViewShape& view) {
  switch (at.area) {
    case Area::menu: {
      const std::string& id = view.view_id;
      // The Game Booster is missing here although it has two columns: it is entered through its
      // buttons, and Down then leads to its rows.
      if (is_one_of(id, {"quick_optimize", "full_optimize", "debloat"})) {
        return to_content(at, Column::left, rows_of(view, Column::left).first().value_or(0));
      }
      if (id == "timer_resolution") return to_area(at, Area::slider);
      if (id == "shadow_profile" && view.shadow_create_shown && view.shadow_frames > 0) {
        FocusMove move = to_area(at, Area::shadow_fields);
        move.position.shadow_field_index = 0;
        return move;
      }
      return view.buttons > 0 ? to_buttons(at, 0) : stay(at);
    }
    case Area::content:
      if (is_two_column_view(view.view_id) && at.column == Column::left) {
        return switch_column(at, view, Column::right);
      }
      return stay(at);
    case Area::buttons:
      if (at.button_index < view.buttons - 1) return to_buttons(at, at.button_index + 1);
      return stay(at);
    case Area::slider:
      return with_action(at, {.kind = Kind::slider_step, .step = 1});
    case Area::auto_booster:
    case Area::aggressive_mode:
    case Area::shadow_fields:
      return stay(at);
  }
  return stay(at);
}

FocusMove select_current(const FocusPosition& at, const ViewShape& view) {
  switch (at.area) {
    case Area::menu:
      return with_action(at, {.kind = Kind::menu_click, .index = at.current_menu});
    case Area::content: {
      const Rows rows = current_rows(at, view);
      // Stops an index left over from a longer list, or the -1 of an empty column, from reaching
      // the action.
      if (at.content_index < 0 || at.content_index >= rows.size()) return stay(at);
      return with_action(
          at, {.kind = Kind::toggle_row, .index = at.content_index, .column = at.column});
    }
    case Area::buttons:
      if (at.button_index < 0 || at.button_index >= view.buttons) return stay(at);
      return with_action(at, {.kind = Kind::click_button, .index = at.button_index});
    case Area::auto_booster:
      return with_action(at, {.kind = Kind::toggle_auto_booster});
    case Area::aggressive_mode:
      return with_action(at, {.kind = Kind::toggle_aggressive_mode});
    case Area::shadow_fields:
      return with_action(at, {.kind = Kind::open_keyboard, .index = at.shadow_field_index});
    case Area::slider:
      return stay(at);
  }
  return stay(at);
}

// Back climbs one level at a time, from buttons to rows to menu; from the menu and the remaining
// areas it asks for the quick_optimize view and leaves the position as it is.
FocusMove go_back(const FocusPosition& at, const ViewShape& view) {
  switch (at.area) {
    case Area::buttons: {
      // A view without rows has nowhere to mark in the row area: the sidebar takes the focus.
      const Rows rows = current_rows(at, view);
      if (!rows.any()) return to_menu(at, true);
      return to_content(at, at.column, *rows.last());
    }
    case Area::content:
      return to_menu(at, true);
    case Area::menu:
    case Area::auto_booster:
    case Area::aggressive_mode:
    case Area::shadow_fields:
    case Area::slider:
      return with_action(at, {.kind = Kind::show_view, .view_id = "quick_optimize"});
  }
  return stay(at);
}

}  // namespace views

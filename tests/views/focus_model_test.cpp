#include "views/focus_model.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using views::Column;
using views::FocusAction;
using views::FocusArea;
using views::FocusMove;
using views::FocusPosition;
using views::ViewShape;
using Kind = FocusAction::Kind;

std::vector<bool> rows(int count) {
  return std::vector<bool>(static_cast<std::size_t>(count), true);
}

ViewShape view(std::string id, std::vector<bool> left, std::vector<bool> right, int buttons) {
  ViewShape shape;
  shape.view_id = std::move(id);
  shape.menu_entries = 8;
  shape.left_rows = std::move(left);
  shape.right_rows = std::move(right);
  shape.buttons = buttons;
  return shape;
}

ViewShape one_list(std::string id, int count, int buttons) {
  return view(std::move(id), rows(count), rows(count), buttons);
}

ViewShape quick(int left, int right) { return view("quick_optimize", rows(left), rows(right), 3); }

ViewShape booster(bool auto_on) {
  ViewShape shape = view("game_booster", rows(5), rows(4), 1);
  shape.auto_booster_shown = true;
  shape.auto_booster_enabled = auto_on;
  return shape;
}

ViewShape shadow(bool create_shown, int buttons) {
  ViewShape shape = view("shadow_profile", {}, {}, buttons);
  shape.shadow_create_shown = create_shown;
  shape.shadow_frames = 2;
  return shape;
}

FocusPosition menu(int entry = 0) { return {.area = FocusArea::menu, .current_menu = entry}; }
FocusPosition content(int index, Column column = Column::left) {
  return {.area = FocusArea::content, .column = column, .content_index = index};
}
FocusPosition button(int index) { return {.area = FocusArea::buttons, .button_index = index}; }
FocusPosition area(FocusArea where, int shadow_field = 0) {
  return {.area = where, .shadow_field_index = shadow_field};
}

using MoveFn = std::function<FocusMove(const FocusPosition&, const ViewShape&)>;
const MoveFn up = views::navigate_up;
const MoveFn down = views::navigate_down;
const MoveFn left = views::navigate_left;
const MoveFn right = views::navigate_right;
const MoveFn select = views::select_current;
const MoveFn back = views::go_back;

struct Case {
  const char* name;
  ViewShape shape;
  FocusPosition from;
  MoveFn move;
  FocusPosition to;
  FocusAction action = {};
};

// Compares what the Part's tables fix: the area and the index of that area.
void expect_at(const FocusPosition& got, const FocusPosition& want) {
  EXPECT_EQ(views::to_string(got.area), views::to_string(want.area));
  switch (want.area) {
    case FocusArea::menu:
      EXPECT_EQ(got.current_menu, want.current_menu);
      break;
    case FocusArea::content:
      EXPECT_EQ(views::to_string(got.column), views::to_string(want.column));
      EXPECT_EQ(got.content_index, want.content_index);
      break;
    case FocusArea::buttons:
      EXPECT_EQ(got.button_index, want.button_index);
      break;
    case FocusArea::shadow_fields:
      EXPECT_EQ(got.shadow_field_index, want.shadow_field_index);
      break;
    default:
      break;
  }
}

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FocusMove result = c.move(c.from, c.shape);
    expect_at(result.position, c.to);
    EXPECT_EQ(result.action, c.action);
  }
}

TEST(FocusModelTest, SidebarMovesTheHighlightAndStopsAtItsEnds) {
  const ViewShape scan = one_list("scan", 0, 1);
  run({
      {"down moves the highlight", scan, menu(2), down, menu(3)},
      {"down on the last entry", scan, menu(7), down, menu(7)},
      {"up on the first entry", scan, menu(0), up, menu(0)},
      {"left on the sidebar", scan, menu(3), left, menu(3)},
      {"enter shows the highlighted entry",
       scan,
       menu(3),
       select,
       menu(3),
       {.kind = Kind::menu_click, .index = 3}},
      {"escape shows quick optimize",
       scan,
       menu(0),
       back,
       menu(0),
       {.kind = Kind::show_view, .view_id = "quick_optimize"}},
  });
}

TEST(FocusModelTest, RightFromTheSidebarEntersWhatTheShownViewOffers) {
  run({
      {"switch page: rows", quick(5, 8), menu(6), right, content(0)},
      {"scan: its button", one_list("scan", 0, 1), menu(0), right, button(0)},
      {"results: buttons", one_list("results", 4, 2), menu(0), right, button(0)},
      {"maintenance: buttons", one_list("maintenance", 3, 9), menu(3), right, button(0)},
      {"game booster: buttons", booster(false), menu(5), right, button(0)},
      {"timer: the slider", one_list("timer_resolution", 0, 5), menu(4), right,
       area(FocusArea::slider)},
      {"no account: the password frame", shadow(true, 1), menu(7), right,
       area(FocusArea::shadow_fields, 0)},
      {"with an account: its buttons", shadow(false, 2), menu(7), right, button(0)},
      {"a view without buttons", one_list("scan", 0, 0), menu(0), right, menu(0)},
  });
}

TEST(FocusModelTest, SwitchPageRowsColumnsAndButtons) {
  const ViewShape page = quick(5, 8);
  run({
      {"down a column", page, content(1), down, content(2)},
      {"up to the sidebar from row 0", page, content(0), up, menu()},
      {"last row down reaches Apply", page, content(4), down, button(0)},
      {"right column keeps the index", page, content(3), right, content(3, Column::right)},
      {"shorter column cuts the index", page, content(7, Column::right), left, content(4)},
      {"left column left goes to the sidebar", page, content(2), left, menu()},
      {"right column right does nothing", page, content(2, Column::right), right,
       content(2, Column::right)},
      {"buttons do not wrap", page, button(2), right, button(2)},
      {"button 0 left goes to the sidebar", page, button(0), left, menu()},
      {"up from a button returns to the last row", page, button(1), up, content(4)},
      {"down from a button does nothing", page, button(1), down, button(1)},
      {"back from a button marks the last row", page, button(2), back, content(4)},
      {"back from a row goes to the sidebar", page, content(3, Column::right), back, menu()},
      {"enter flips the row",
       page,
       content(3, Column::right),
       select,
       content(3, Column::right),
       {.kind = Kind::toggle_row, .index = 3, .column = Column::right}},
      {"enter presses the button",
       page,
       button(1),
       select,
       button(1),
       {.kind = Kind::click_button, .index = 1}},
      {"an index outside the list does nothing", page, content(9), select, content(9)},
      {"a page without buttons stops at its last row", view("debloat", rows(2), rows(2), 0),
       content(1), down, content(1)},
  });
}

TEST(FocusModelTest, RowsThatCannotTakeTheFocusArePassedOver) {
  const ViewShape page = view("full_optimize", {false, true, false, true}, {true, false}, 3);
  run({
      {"entering skips a disabled first row", page, menu(6), right, content(1)},
      {"down passes a disabled row", page, content(1), down, content(3)},
      {"up past the first enabled row leaves the rows", page, content(1), up, menu()},
      {"the last enabled row leads to the buttons", page, content(3), down, button(0)},
      {"up from a button finds the last enabled row", page, button(0), up, content(3)},
      {"a cut onto a disabled row moves up", page, content(3), right, content(0, Column::right)},
      {"an all-disabled column has no rows", view("debloat", {false}, {false}, 3), content(0), down,
       content(0)},
  });
}

TEST(FocusModelTest, MaintenanceGridOfButtonsAroundTheStartupRows) {
  const ViewShape page = one_list("maintenance", 3, 9);
  run({
      {"up from a repair action", page, button(6), up, button(2)},
      {"up from a clean-up action", page, button(2), up, content(2)},
      {"down from the last row", page, content(2), down, button(1)},
      {"down from a clean-up action", page, button(1), down, button(5)},
      {"down from a repair action", page, button(5), down, button(5)},
      {"down from Disable Recommended", page, button(0), down, content(0)},
      {"up from row 0", page, content(0), up, button(0)},
      {"up from Disable Recommended", page, button(0), up, menu()},
      {"no rows: down from button 0", one_list("maintenance", 0, 9), button(0), down, button(1)},
      {"no rows: up from a clean-up action", one_list("maintenance", 0, 9), button(3), up,
       button(0)},
  });
}

TEST(FocusModelTest, ResultsRowsBetweenItsTwoButtons) {
  const ViewShape page = one_list("results", 4, 2);
  run({
      {"down from the last row reaches Rescan", page, content(3), down, button(1)},
      {"up from the first row reaches Optimize Now", page, content(0), up, button(0)},
      {"down from Optimize Now", page, button(0), down, content(0)},
      {"up from Rescan", page, button(1), up, content(3)},
      {"no rows: down from Optimize Now", one_list("results", 0, 2), button(0), down, button(1)},
  });
}

TEST(FocusModelTest, GameBoosterCardAndAggressiveRow) {
  run({
      {"down from the last row reaches the card", booster(false), content(4), down,
       area(FocusArea::auto_booster)},
      {"card down with the booster off", booster(false), area(FocusArea::auto_booster), down,
       area(FocusArea::auto_booster)},
      {"card down with the booster on", booster(true), area(FocusArea::auto_booster), down,
       area(FocusArea::aggressive_mode)},
      {"up from the card", booster(true), area(FocusArea::auto_booster), up,
       content(3, Column::right)},
      {"up from the aggressive row", booster(true), area(FocusArea::aggressive_mode), up,
       area(FocusArea::auto_booster)},
      {"down from the boost button", booster(false), button(0), down, content(0)},
      {"up from row 0", booster(false), content(0, Column::right), up, button(0)},
      {"enter on the card",
       booster(false),
       area(FocusArea::auto_booster),
       select,
       area(FocusArea::auto_booster),
       {.kind = Kind::toggle_auto_booster}},
      {"enter on the aggressive row",
       booster(true),
       area(FocusArea::aggressive_mode),
       select,
       area(FocusArea::aggressive_mode),
       {.kind = Kind::toggle_aggressive_mode}},
      {"escape on the card",
       booster(false),
       area(FocusArea::auto_booster),
       back,
       area(FocusArea::auto_booster),
       {.kind = Kind::show_view, .view_id = "quick_optimize"}},
  });
}

TEST(FocusModelTest, GamingAccountFramesAndTimerSlider) {
  const ViewShape no_account = shadow(true, 1);
  const ViewShape timer = one_list("timer_resolution", 0, 5);
  run({
      {"frame down", no_account, area(FocusArea::shadow_fields, 0), down,
       area(FocusArea::shadow_fields, 1)},
      {"last frame down reaches Create", no_account, area(FocusArea::shadow_fields, 1), down,
       button(0)},
      {"right from Create", no_account, button(0), right, button(0)},
      {"up from Create", no_account, button(0), up, area(FocusArea::shadow_fields, 1)},
      {"enter on the confirmation frame",
       no_account,
       area(FocusArea::shadow_fields, 1),
       select,
       area(FocusArea::shadow_fields, 1),
       {.kind = Kind::open_keyboard, .index = 1}},
      {"back from Create goes to the sidebar", no_account, button(0), back, menu()},
      {"slider left",
       timer,
       area(FocusArea::slider),
       left,
       area(FocusArea::slider),
       {.kind = Kind::slider_step, .step = -1}},
      {"slider right",
       timer,
       area(FocusArea::slider),
       right,
       area(FocusArea::slider),
       {.kind = Kind::slider_step, .step = 1}},
      {"slider down reaches Apply", timer, area(FocusArea::slider), down, button(0)},
      {"up from Apply returns to the slider", timer, button(0), up, area(FocusArea::slider)},
      {"enter on the slider", timer, area(FocusArea::slider), select, area(FocusArea::slider)},
      {"escape on the slider",
       timer,
       area(FocusArea::slider),
       back,
       area(FocusArea::slider),
       {.kind = Kind::show_view, .view_id = "quick_optimize"}},
  });
}

TEST(FocusModelTest, LeavingTheRowsResetsTheColumn) {
  const ViewShape page = quick(5, 8);
  EXPECT_EQ(views::go_back(content(2, Column::right), page).position.column, Column::left);
  const auto up_move = views::navigate_up(content(0, Column::right), page);
  EXPECT_EQ(up_move.position.area, FocusArea::menu);
  const auto entered = views::navigate_right(up_move.position, page).position;
  EXPECT_EQ(entered.column, Column::left) << "Right from the sidebar enters the left column";
}

}  // namespace

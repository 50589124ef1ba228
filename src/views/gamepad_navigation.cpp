/*
 * Turns key presses and controller buttons into focus moves, clicks and scrolling on the page.
 * Both inputs end in the same navigate, select and back methods, which take the position from the
 * shared state and the shape of the view from its live widgets. Free functions work out the move
 * from these two, and apply() stores it, repaints the areas concerned and runs the action.
 * Widgets, lists and handlers are found by string key, and an absent key or an entry of another
 * type leads to no action. Controller input is posted to the UI thread before it touches a widget.
 */
#include "views/gamepad_navigation.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include "views/focus_looks.h"
#include "views/menu.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

using std::chrono::steady_clock;
using Kind = FocusAction::Kind;

constexpr double kDebounceSeconds = 0.05;
constexpr int kScrollStep = 50;
// Also limits the pace: scroll() drops requests while a step is running, so a held control moves
// by at most one kScrollStep per animation.
constexpr int kScrollAnimationMs = 30;

double ms_since(steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - since).count();
}

// An index outside the list, -1 included, gives null, so a saved index can be passed in even after
// the list has shrunk. T has to be a pointer type.
template <class T>
T at_or_null(const std::vector<T>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(index)];
}

// The row's switch or checkbox: the first checkable button among the direct children of its
// content row.
QAbstractButton* row_switch(QWidget* row) {
  QLayout* layout = row ? row->layout() : nullptr;
  if (!layout) return nullptr;
  // Spacers and nested layouts have no widget; qobject_cast passes that null on and the item is
  // skipped.
  const auto first_in = [](QLayout* items) -> QAbstractButton* {
    for (int i = 0; i < items->count(); ++i) {
      auto* button = qobject_cast<QAbstractButton*>(items->itemAt(i)->widget());
      if (button && button->isCheckable()) return button;
    }
    return nullptr;
  };
  if (QAbstractButton* found = first_in(layout)) return found;
  // Goes one level down and no further, into a nested layout or the layout of a plain box. The
  // first pass already finds a checkbox that sits directly in the row's layout, as in the
  // booster's category rows.
  for (int i = 0; i < layout->count(); ++i) {
    QLayout* inner = layout->itemAt(i)->layout();
    if (!inner) {
      // A content box holding the row.
      QWidget* box = layout->itemAt(i)->widget();
      inner = box && !qobject_cast<QAbstractButton*>(box) ? box->layout() : nullptr;
    }
    if (inner) {
      if (QAbstractButton* found = first_in(inner)) return found;
    }
  }
  return nullptr;
}

// A row without a switch can take the focus; one with a switch needs it enabled. isVisibleTo asks
// whether the row would show if the view did, so a view that is itself hidden does not rule its
// rows out.
bool can_take_focus(QWidget* row, QWidget* view) {
  if (!row || !row->isEnabled() || (view && !row->isVisibleTo(view))) return false;
  const QAbstractButton* toggle = row_switch(row);
  return !toggle || toggle->isEnabled();
}

// The scroll area a scrolling target names: itself, the area it sits in, or the first one in
// it.
QAbstractScrollArea* scroll_area_of(QWidget* target) {
  if (!target) return nullptr;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) return area;
  // Parents are tried before children, so a target inside a scrolling page moves that page and not
  // a list nested in the target.
  for (QWidget* at = target->parentWidget(); at; at = at->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(at)) return area;
  }
  return target->findChild<QAbstractScrollArea*>();
}

// The null test comes first, because a null button would otherwise equal an absent boost button.
// Any other button gives no look, and the caller falls back to the plain one.
std::optional<FocusLook> boost_look(QWidget* button, QWidget* activate, QWidget* deactivate) {
  if (button && button == activate) return FocusLook::boost_activate;
  if (button && button == deactivate) return FocusLook::boost_deactivate;
  return std::nullopt;
}

}  // namespace

// The filter sits on the application, so it sees the events of all widgets, and eventFilter has to
// sort out the relevant ones. The application object must exist by now, or the keyboard does
// nothing here.
GamepadNavigation::GamepadNavigation(const NavigationConfig& config, Frame frame)
    : config_(config), frame_(std::move(frame)) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

// The pointer form of any_cast gives null for another type instead of throwing. The type must
// match exactly: a stored function<void()> is not found as function<void(int)>. An empty function
// also gives null, so callers may call the result without a further test.
template <class Fn>
const Fn* GamepadNavigation::callback(const std::string& key) const {
  const auto it = config_.entries.callbacks.find(key);
  if (it == config_.entries.callbacks.end()) return nullptr;
  const auto* fn = std::any_cast<Fn>(&it->second);
  return fn && *fn ? fn : nullptr;
}

// any_cast does not convert between pointer types, so a stored QFrame* is not found as a QWidget*.
// Each type that may be stored needs its own line; a QPushButton* entry, for example, gives null
// as things stand.
QWidget* GamepadNavigation::widget(const std::string& key) const {
  const auto it = config_.entries.widgets.find(key);
  if (it == config_.entries.widgets.end()) return nullptr;
  const std::any& entry = it->second;
  if (const auto* w = std::any_cast<QWidget*>(&entry)) return *w;
  if (const auto* w = std::any_cast<QFrame*>(&entry)) return *w;
  if (const auto* w = std::any_cast<QAbstractButton*>(&entry)) return *w;
  if (const auto* w = std::any_cast<QLineEdit*>(&entry)) return *w;
  if (const auto* w = std::any_cast<QScrollArea*>(&entry)) return *w;
  return nullptr;
}

// An entry is either a shared list or a function that makes the list at the time of the call. A
// null list, an empty function and an unknown key all give an empty list.
RowList GamepadNavigation::widget_list(const std::string& key) const {
  const auto it = config_.entries.widgets.find(key);
  if (it == config_.entries.widgets.end()) return {};
  if (const auto* list = std::any_cast<std::shared_ptr<RowList>>(&it->second)) {
    return *list ? **list : RowList{};
  }
  if (const auto* rows = std::any_cast<std::function<RowList()>>(&it->second)) {
    return *rows ? (*rows)() : RowList{};
  }
  return {};
}

// Returns a copy, so a click that changes the shared list does not disturb a caller walking it.
ButtonList GamepadNavigation::button_list(const std::string& key) const {
  const auto it = config_.entries.buttons.find(key);
  return it != config_.entries.buttons.end() && it->second ? *it->second : ButtonList{};
}

// Copies the id under the lock, so callers compare a stable value.
std::string GamepadNavigation::current_view() const {
  std::lock_guard guard(frame_.state.state_lock);
  return frame_.state.current_view;
}

// Gives null when the id is not in the "views" entry. Callers then skip their visibility tests and
// count widgets as shown.
QWidget* GamepadNavigation::view_root() const {
  const auto it = config_.entries.widgets.find("views");
  if (it == config_.entries.widgets.end()) return nullptr;
  using Views = std::vector<std::pair<std::string, QWidget*>>;
  const auto* views = std::any_cast<Views>(&it->second);
  if (!views) return nullptr;
  const std::string id = current_view();
  for (const auto& [view_id, root] : *views) {
    if (view_id == id) return root;
  }
  return nullptr;
}

// The namespace is needed: inside the class the bare name finds this member and hides the free
// function. The same holds for the navigate, select and back calls below.
bool GamepadNavigation::is_two_column_view() const {
  return views::is_two_column_view(current_view());
}

// Maps the current view to its lists of rows. A view not named here has no rows, so its content
// area is empty to the navigation.
RowList GamepadNavigation::get_containers_for_column(Column column) const {
  const std::string id = current_view();
  const bool left = column == Column::left;
  const auto rows = [this](const std::string& key) {
    const auto it = config_.entries.containers.find(key);
    return it != config_.entries.containers.end() && it->second ? *it->second : RowList{};
  };
  if (id == "quick_optimize") return rows(left ? "quick_left" : "quick_right");
  if (id == "full_optimize") return rows(left ? "full_left" : "full_right");
  if (id == "debloat") return rows(left ? "debloat_left" : "debloat_right");
  if (id == "game_booster") return rows(left ? "booster_left" : "booster_right");
  // This view and the results have one list and ignore the column, so left and right give the same
  // rows.
  if (id == "maintenance") return widget_list("startup_apps_state");
  if (id == "results") return widget_list("results_containers_list");
  return {};
}

RowList GamepadNavigation::get_current_column_containers() const {
  return get_containers_for_column(frame_.state.content_column == "right" ? Column::right
                                                                          : Column::left);
}

// Hidden buttons are left out, so a button index counts the shown ones only. During a boost
// Activate is hidden and Deactivate has index 0; when idle, index 0 is Activate.
ButtonList GamepadNavigation::get_current_buttons() const {
  const std::string id = current_view();
  ButtonList all;
  if (id == "game_booster") {
    all = button_list("game_booster_buttons");
  } else if (const auto it = config_.view_buttons_map.find(id);
             it != config_.view_buttons_map.end() && it->second) {
    all = *it->second;
  }
  QWidget* view = view_root();
  ButtonList shown;
  for (QAbstractButton* button : all) {
    if (button && (!view || button->isVisibleTo(view))) shown.push_back(button);
  }
  return shown;
}

// Picks the area a scroll moves. In the maintenance view that is the list of startup apps while
// the content has the focus, and otherwise the area found from the view's root.
QAbstractScrollArea* GamepadNavigation::get_scrollable_content() const {
  const std::string id = current_view();
  if (id == "full_optimize") return scroll_area_of(widget("full_optimize_normal_content"));
  if (id == "maintenance" && frame_.state.focus_area == "content") {
    return scroll_area_of(widget("startup_apps_container"));
  }
  if (id == "results") return scroll_area_of(widget("results_list"));
  return scroll_area_of(view_root());
}

// Measures the widgets afresh for each move, so rows hidden or disabled since the last press count
// as they are now.
ViewShape GamepadNavigation::shape() const {
  ViewShape shape;
  shape.view_id = current_view();
  shape.menu_entries = static_cast<int>(kMenuEntries.size());
  QWidget* view = view_root();
  // A row that cannot take the focus stays in as false instead of being left out. With the middle
  // of three rows disabled the flags are true, false, true, and the third row keeps index 2, as in
  // the list itself.
  const auto focusable = [view](const RowList& rows) {
    std::vector<bool> flags;
    for (QWidget* row : rows) flags.push_back(can_take_focus(row, view));
    return flags;
  };
  shape.left_rows = focusable(get_containers_for_column(Column::left));
  shape.right_rows = focusable(get_containers_for_column(Column::right));
  shape.buttons = static_cast<int>(get_current_buttons().size());
  if (QWidget* create = widget("shadow_create_content")) {
    // Without a root for the view the card counts as shown.
    shape.shadow_create_shown = !view || create->isVisibleTo(view);
  }
  shape.shadow_frames = static_cast<int>(widget_list("shadow_field_containers").size());
  if (QWidget* card = widget("auto_booster_section")) {
    shape.auto_booster_shown = !view || card->isVisibleTo(view);
  }
  if (const auto* enabled = callback<std::function<bool()>>("auto_booster_is_enabled")) {
    shape.auto_booster_enabled = (*enabled)();
  }
  return shape;
}

// Reads the stored strings back into enums. An unknown area becomes the menu, and a column other
// than "right" becomes the left one.
FocusPosition GamepadNavigation::position() const {
  const utils::AppState& state = frame_.state;
  return {.area = focus_area_from(state.focus_area).value_or(FocusArea::menu),
          .current_menu = state.current_menu,
          .column = state.content_column == "right" ? Column::right : Column::left,
          .content_index = state.content_focus_index,
          .button_index = state.button_focus_index,
          .shadow_field_index = state.shadow_field_index};
}

// The inverse of position(). The prev_ fields stay as they are, because update_content_focus still
// needs them to find the row that loses the mark.
void GamepadNavigation::set_position(const FocusPosition& position) {
  utils::AppState& state = frame_.state;
  state.focus_area = std::string(to_string(position.area));
  state.current_menu = position.current_menu;
  state.content_column = std::string(to_string(position.column));
  state.content_focus_index = position.content_index;
  state.button_focus_index = position.button_index;
  state.shadow_field_index = position.shadow_field_index;
}

// Tells whether to drop a press, and stamps the time when it does not, so call it once per press.
// After a press accepted at 10.00 s, one at 10.03 is dropped and one at 10.06 passes. Dropped
// presses do not move the stamp, so a fast repeat still gets through at intervals.
bool GamepadNavigation::debounced() {
  if (frame_.state.is_busy()) return true;
  const double now = frame_.now_seconds();
  if (now - frame_.state.last_nav_time < kDebounceSeconds) return true;
  frame_.state.last_nav_time = now;
  return false;
}

void GamepadNavigation::navigate_up() {
  if (debounced()) return;
  frame_.logger->debug("navigate_up: focus_area={}, view={}", frame_.state.focus_area,
                       current_view());
  apply(views::navigate_up(position(), shape()));
}

void GamepadNavigation::navigate_down() {
  if (debounced()) return;
  frame_.logger->debug("navigate_down: focus_area={}, view={}", frame_.state.focus_area,
                       current_view());
  apply(views::navigate_down(position(), shape()));
}

void GamepadNavigation::navigate_left() {
  if (!debounced()) apply(views::navigate_left(position(), shape()));
}

void GamepadNavigation::navigate_right() {
  if (!debounced()) apply(views::navigate_right(position(), shape()));
}

// Select and back are held up by the busy flag but not by the debounce, so a press right after a
// move still counts.
void GamepadNavigation::select_current() {
  if (!frame_.state.is_busy()) apply(views::select_current(position(), shape()));
}

void GamepadNavigation::go_back() {
  if (!frame_.state.is_busy()) apply(views::go_back(position(), shape()));
}

// The position is stored before the repaints, because the update methods read the shared state and
// not the move. The action comes last, so a click handler that changes the view or the focus
// starts from the new position.
void GamepadNavigation::apply(const FocusMove& move) {
  const FocusPosition before = position();
  if (move.position != before) {
    set_position(move.position);
    // By now the state names the new area, so this call paints the old area's widget at rest.
    repaint(before.area);
    if (move.position.area != before.area) repaint(move.position.area);
  }
  run(move.action);
}

// Repaints one area from the shared state. The auto booster card and its aggressive mode row share
// a method that paints both.
void GamepadNavigation::repaint(FocusArea area) {
  switch (area) {
    case FocusArea::menu:
      if (const auto* update = callback<std::function<void()>>("update_menu_selection")) {
        (*update)();
      }
      break;
    case FocusArea::content:
      update_content_focus();
      break;
    case FocusArea::buttons:
      update_button_focus();
      break;
    case FocusArea::auto_booster:
    case FocusArea::aggressive_mode:
      update_auto_booster_focus();
      break;
    case FocusArea::shadow_fields:
      update_shadow_field_focus();
      break;
    case FocusArea::slider:
      update_slider_focus();
      break;
  }
}

void GamepadNavigation::run(const FocusAction& action) {
  switch (action.kind) {
    case Kind::none:
      break;
    case Kind::menu_click:
      if (const auto* click = callback<std::function<void(int)>>("on_menu_click")) {
        (*click)(action.index);
      }
      break;
    case Kind::toggle_row:
      toggle_focused_switch(action.index, action.column);
      break;
    case Kind::click_button:
      click_focused_button(action.index);
      break;
    case Kind::toggle_auto_booster:
      flip_switch("auto_booster_toggle_switch", "on_auto_booster_toggle_with_expand");
      break;
    case Kind::toggle_aggressive_mode:
      flip_switch("aggressive_mode_switch", "on_aggressive_mode_toggle");
      break;
    case Kind::open_keyboard: {
      // Index 0 is the password field; any other index means the confirmation field.
      const bool password = action.index == 0;
      auto* field = qobject_cast<QLineEdit*>(
          widget(password ? "shadow_password_field" : "shadow_confirm_field"));
      if (field && field->isEnabled()) {
        frame_.keyboard.open(field, password ? QStringLiteral("Enter Password")
                                             : QStringLiteral("Confirm Password"));
      }
      break;
    }
    case Kind::show_view:
      if (const auto* show = callback<std::function<void(const std::string&)>>("show_view")) {
        (*show)(action.view_id);
      }
      break;
    case Kind::slider_step:
      // Only the sign of the step counts: below zero goes left, anything else right.
      if (const auto* adjust = callback<std::function<void(const std::string&)>>("adjust_slider")) {
        (*adjust)(action.step < 0 ? "left" : "right");
      }
      break;
  }
}

// Finds the switch of a row and clicks it as the mouse would. The results view keeps its
// checkboxes in a separate list, where the row's index must name the same entry; in other views
// row_switch looks inside the row.
void GamepadNavigation::toggle_focused_switch(int index, Column column) {
  QAbstractButton* toggle = nullptr;
  QWidget* row = at_or_null(get_containers_for_column(column), index);
  if (current_view() == "results") {
    const auto it = config_.entries.widgets.find("results_containers");
    using Entries = std::shared_ptr<std::vector<ResultsContainer>>;
    const auto* entries =
        it == config_.entries.widgets.end() ? nullptr : std::any_cast<Entries>(&it->second);
    if (entries && *entries && index >= 0 && index < static_cast<int>((*entries)->size())) {
      toggle = (**entries)[static_cast<std::size_t>(index)].checkbox;
    }
  } else {
    toggle = row_switch(row);
  }
  // A disabled switch, or one in a disabled row, is left alone.
  if (!toggle || !toggle->isEnabled() || (row && !row->isEnabled())) return;
  // click() emits clicked, so the switch's own handler runs; setChecked would change the mark
  // without it.
  toggle->click();
  if (row) row->update();
  update_content_focus();
}

void GamepadNavigation::click_focused_button(int index) {
  // The index refers to the shown buttons, so it is looked up in the filtered list. An index past
  // its end gives null and nothing is clicked.
  QAbstractButton* button = at_or_null(get_current_buttons(), index);
  if (!button || !button->isEnabled()) return;
  button->click();
  // The click may have shown or hidden buttons (the boost buttons swap places).
  if (frame_.state.focus_area == "buttons") update_button_focus();
}

// With a handler registered, the mark is set by hand and the handler called directly. setChecked
// does not emit clicked, so a slot on that signal does not run as well. Without a handler, click()
// does both jobs.
void GamepadNavigation::flip_switch(const char* switch_key, const char* handler_key) {
  auto* toggle = qobject_cast<QAbstractButton*>(widget(switch_key));
  if (!toggle || !toggle->isEnabled()) return;
  if (const auto* handler = callback<ControlHandler>(handler_key)) {
    toggle->setChecked(!toggle->isChecked());
    (*handler)(*toggle);
  } else {
    toggle->click();
  }
  update_auto_booster_focus();
}

// Moves the mark from the previously painted row to the current one. Going from left 2 to left 3
// puts row 2 at rest, marks row 3 and stores 3 as the previous index. An index of -1 means no row
// was painted before.
void GamepadNavigation::update_content_focus() {
  const auto started = steady_clock::now();
  utils::AppState& state = frame_.state;
  const auto column_of = [](const std::string& text) {
    return text == "right" ? Column::right : Column::left;
  };
  QWidget* previous = nullptr;
  if (state.prev_content_focus_index >= 0) {
    previous = at_or_null(get_containers_for_column(column_of(state.prev_content_column)),
                          state.prev_content_focus_index);
  }
  QWidget* current = at_or_null(get_containers_for_column(column_of(state.content_column)),
                                state.content_focus_index);
  // When both are the same row, as when the focus moves to another area, the block below paints it
  // once.
  if (previous && previous != current) {
    paint_resting_look(previous);
    previous->update();
  }
  if (current) {
    // The content index is kept while the focus is elsewhere, so the row it names has to be put to
    // rest here.
    if (state.focus_area == "content") {
      paint_focus_look(current, FocusLook::row, frame_.colors);
    } else {
      paint_resting_look(current);
    }
    current->update();
  }
  // Stored last, since the lookup of the previous row above still needs the old values.
  state.prev_content_focus_index = state.content_focus_index;
  state.prev_content_column = state.content_column;
  frame_.logger->debug("update_content_focus: total={:.2f}ms", ms_since(started));
}

void GamepadNavigation::update_button_focus() {
  const auto started = steady_clock::now();
  utils::AppState& state = frame_.state;
  const ButtonList buttons = get_current_buttons();
  QAbstractButton* focused =
      state.focus_area == "buttons" ? at_or_null(buttons, state.button_focus_index) : nullptr;
  // Every other button of the view rests, shown or not, so a button that was hidden while it
  // carried the mark (the boost buttons swap) never shows it again.
  ButtonList all = button_list("game_booster_buttons");
  if (const auto it = config_.view_buttons_map.find(current_view());
      it != config_.view_buttons_map.end() && it->second) {
    all.insert(all.end(), it->second->begin(), it->second->end());
  }
  for (QAbstractButton* button : all) {
    // Buttons without a mark are skipped, which saves a repaint of each one on every move.
    if (button && button != focused && has_focus_look(button)) {
      paint_resting_look(button);
      button->update();
    }
  }
  if (focused) {
    // These lists hold one button each in the booster screen. An empty list gives null, which
    // boost_look does not match, so the button gets the common look.
    const ButtonList activate = button_list("booster_activate");
    const ButtonList deactivate = button_list("booster_deactivate");
    const auto look = boost_look(focused, activate.empty() ? nullptr : activate.front(),
                                 deactivate.empty() ? nullptr : deactivate.front());
    paint_focus_look(focused, look.value_or(FocusLook::button), frame_.colors);
    focused->update();
  }
  state.prev_button_focus_index = state.button_focus_index;
  frame_.logger->debug("update_button_focus: total={:.2f}ms", ms_since(started));
}

// Paints both controls on each call, so a move from the card to the aggressive mode row clears the
// one and marks the other without a record of the last position.
void GamepadNavigation::update_auto_booster_focus() {
  const std::string& area = frame_.state.focus_area;
  const struct {
    const char* key;
    FocusLook look;
    bool focused;
  } controls[] = {
      {"auto_booster_section", FocusLook::auto_booster_card, area == "auto_booster"},
      {"aggressive_mode_container", FocusLook::aggressive_mode_row, area == "aggressive_mode"},
  };
  for (const auto& control : controls) {
    QWidget* target = widget(control.key);
    if (!target) continue;
    if (control.focused) {
      paint_focus_look(target, control.look, frame_.colors);
    } else {
      paint_resting_look(target);
    }
    target->update();
  }
}

// Goes through all frames instead of remembering the last one: the one at the current index is
// marked while the fields have the focus, and the others rest.
void GamepadNavigation::update_shadow_field_focus() {
  const RowList frames = widget_list("shadow_field_containers");
  const bool in_fields = frame_.state.focus_area == "shadow_fields";
  for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
    QWidget* frame = frames[static_cast<std::size_t>(i)];
    if (!frame) continue;
    if (in_fields && i == frame_.state.shadow_field_index) {
      paint_focus_look(frame, FocusLook::password_frame, frame_.colors);
    } else {
      paint_resting_look(frame);
    }
    frame->update();
  }
}

// The slider is painted by its owner's callback, which is told whether the slider has the focus
// now.
void GamepadNavigation::update_slider_focus() {
  if (const auto* paint = callback<std::function<void(bool)>>("update_slider_focus")) {
    (*paint)(frame_.state.focus_area == "slider");
  }
}

// Gives true for a key that belongs to the navigation even when the debounce or the busy flag
// drops the press. Otherwise Qt would get the key too and could move its own focus with it.
bool GamepadNavigation::on_keyboard(int key) {
  switch (key) {
    case Qt::Key_Up:
      navigate_up();
      return true;
    case Qt::Key_Down:
      navigate_down();
      return true;
    case Qt::Key_Left:
      navigate_left();
      return true;
    case Qt::Key_Right:
      navigate_right();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      select_current();
      return true;
    case Qt::Key_Escape:
      go_back();
      return true;
    default:
      return false;
  }
}

// Returning true ends the event here, and false lets it go on to the widget. The checks run from
// the cheapest to the most specific, as this sees the events of the whole application.
bool GamepadNavigation::eventFilter(QObject* watched, QEvent* event) {
  // Qt delivers a key press to the window object before the widget. Leaving out objects that are
  // not widgets keeps one press from counting twice, and the cast below depends on it.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  const auto* widget = static_cast<QWidget*>(watched);
  // Keys typed in another top-level window stay with that window.
  if (!frame_.page || widget->window() != frame_.page->window()) return false;
  // A dialog holds the keyboard itself (overlay_host.h).
  if (frame_.overlays.dialog_count() > 0) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  QWidget* focused = QApplication::focusWidget();
  if (owns_arrow_keys(focused)) {
    // A text field keeps its keys; Escape gives them back to the navigation.
    if (key != Qt::Key_Escape) return false;
    focused->clearFocus();
    return true;
  }
  return on_keyboard(key);
}

// Wraps an action so that an open dialog gets the key first and the action runs only if no dialog
// took it. That question is asked inside the posted step, on the UI thread, and so reflects the
// dialogs open at that moment.
std::function<void()> GamepadNavigation::make_gamepad_handler(DialogKey dialog_key,
                                                              std::function<void()> normal_action) {
  return [this, dialog_key, action = std::move(normal_action)] {
    post_to_ui(this, [this, dialog_key, action] {
      if (!frame_.overlays.handle_key(dialog_key) && action) action();
    });
  };
}

utils::GamepadCallbacks GamepadNavigation::controller_callbacks() {
  return {
      .on_up = make_gamepad_handler(DialogKey::up, [this] { navigate_up(); }),
      .on_down = make_gamepad_handler(DialogKey::down, [this] { navigate_down(); }),
      .on_left = make_gamepad_handler(DialogKey::left, [this] { navigate_left(); }),
      .on_right = make_gamepad_handler(DialogKey::right, [this] { navigate_right(); }),
      .on_a = make_gamepad_handler(DialogKey::select, [this] { select_current(); }),
      .on_b = make_gamepad_handler(DialogKey::back, [this] { go_back(); }),
      .on_scroll_up = [this] { gamepad_scroll_up(); },
      .on_scroll_down = [this] { gamepad_scroll_down(); },
  };
}

void GamepadNavigation::gamepad_scroll_up() { scroll(-kScrollStep); }

void GamepadNavigation::gamepad_scroll_down() { scroll(kScrollStep); }

// Runs one scroll step at a time. exchange tests and sets the flag in one go, before posting, so
// repeated calls are dropped instead of queueing up. Each way out of the posted step has to clear
// the flag, or scrolling would stop for good.
void GamepadNavigation::scroll(int pixels) {
  if (scroll_in_progress_.exchange(true)) return;
  post_to_ui(this, [this, pixels] {
    // The top dialog has the first claim; the page behind it moves only when no dialog takes the
    // scroll.
    if (frame_.overlays.scroll_top_dialog(pixels)) {
      scroll_in_progress_ = false;
      return;
    }
    QAbstractScrollArea* area = get_scrollable_content();
    QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
    if (!bar) {
      scroll_in_progress_ = false;
      return;
    }
    // The bar owns the animation, so it goes away with the bar if the view is destroyed halfway.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(kScrollAnimationMs);
    animation->setStartValue(bar->value());
    // Keeps the target within the bar's range: from 480 with a maximum of 500, a step of 50 ends
    // at 500.
    animation->setEndValue(std::clamp(bar->value() + pixels, bar->minimum(), bar->maximum()));
    // The flag is cleared on destroyed and not on finished, so it is also cleared when the bar
    // takes the animation down with it. DeleteWhenStopped brings this about after a normal run.
    QObject::connect(animation, &QObject::destroyed, this, [this] { scroll_in_progress_ = false; });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

}  // namespace views

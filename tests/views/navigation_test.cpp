/*
 * Drives the gamepad navigation through a real widget tree, with most input sent as key presses to
 * the focused widget and some as direct calls or controller callbacks from another thread. The
 * fixture shares row lists, button list, application state and a hand-set clock with the
 * navigation, so a test reads the outcome from that state, from recorded clicks or from style
 * sheets. Dialogs and the on-screen keyboard live on one overlay host, and many tests check that
 * input stops there instead of reaching the page behind. Time for debouncing moves when a test
 * moves it, while scrolling and cross-thread calls need the event loop to run.
 */
#include "views/gamepad_navigation.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "qt_test_app.h"
#include "utils/logging.h"
#include "views/dialogs.h"
#include "views/focus_looks.h"

namespace {

using views::Column;

// Tests compare a row's style sheet with this text after focus has left, so the focus look has to
// restore it character for character.
constexpr const char* kRowSheet = "QFrame#row { background-color: #32325a; border: none; }";

// A Quick Optimize page of two columns of switch rows and three buttons, inside a page with
// its dialog host, the on-screen keyboard and the navigation.
class NavigationTest : public test_support::QtTest {
 protected:
  // Builds from the outside in: page and rows first, then the overlay host, the keyboard that
  // needs the host, and last the navigation that needs them both along with the filled
  // configuration.
  NavigationTest() {
    page_.resize(1000, 700);
    auto* column = new QVBoxLayout(&page_);
    maximize_ = new QToolButton;
    maximize_->setObjectName("maximize");
    // The button and the Ctrl+M shortcut below raise the same counter, so a single zero proves
    // that neither was reached.
    QObject::connect(maximize_, &QToolButton::clicked, [this] { ++window_clicks_; });
    column->addWidget(maximize_);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), &page_);
    QObject::connect(shortcut, &QShortcut::activated, [this] { ++window_clicks_; });

    view_ = new QWidget;
    auto* view_column = new QVBoxLayout(view_);
    auto* scroll = new QScrollArea;
    scroll_ = scroll;
    auto* content = new QWidget;
    auto* rows_box = new QHBoxLayout(content);
    auto* left_box = new QVBoxLayout;
    auto* right_box = new QVBoxLayout;
    // The columns differ in length on purpose: moving down from row 2 leaves the right column for
    // the buttons, while the left one still has rows 3 and 4.
    for (int i = 0; i < 5; ++i) left_box->addWidget(make_row(*left_));
    for (int i = 0; i < 3; ++i) right_box->addWidget(make_row(*right_));
    rows_box->addLayout(left_box);
    rows_box->addLayout(right_box);
    // Taller than the 700 pixel page, so the scroll bar has a range to move in.
    content->setMinimumHeight(2000);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    view_column->addWidget(scroll, 1);
    for (const char* name : {"apply", "optimize_all", "restore_all"}) {
      auto* button = new QPushButton(QString::fromLatin1(name));
      button->setObjectName(QString::fromLatin1(name));
      button->setStyleSheet("QPushButton { background: #00ff88; }");
      // Capturing the pointer by value is enough, because the names are string literals and live
      // as long as the program.
      QObject::connect(button, &QPushButton::clicked, [this, name] { clicks_.push_back(name); });
      view_column->addWidget(button);
      buttons_->push_back(button);
    }
    column->addWidget(view_, 1);

    host_ = new views::OverlayHost(&page_);
    keyboard_ = std::make_unique<views::VirtualKeyboard>(*host_, utils::COLORS);
    // The configuration and the fixture hold the same shared lists, so a test can name a row or
    // button by the index the navigation uses.
    config_.entries.containers["quick_left"] = left_;
    config_.entries.containers["quick_right"] = right_;
    config_.view_buttons_map["quick_optimize"] = buttons_;
    config_.entries.widgets["views"] =
        std::vector<std::pair<std::string, QWidget*>>{{"quick_optimize", view_}};
    config_.entries.callbacks["show_view"] = std::function<void(const std::string&)>(
        [this](const std::string& id) { shown_.push_back(id); });
    config_.entries.callbacks["on_menu_click"] =
        std::function<void(int)>([this](int index) { menu_clicks_.push_back(index); });
    state_.current_view = "quick_optimize";
    navigation_ = std::make_unique<views::GamepadNavigation>(
        config_, views::GamepadNavigation::Frame{.state = state_,
                                                 .page = &page_,
                                                 .overlays = *host_,
                                                 .keyboard = *keyboard_,
                                                 .colors = utils::COLORS,
                                                 .logger = utils::get_logger("main"),
                                                 .now_seconds = [this] { return now_; }});
    page_.show();
    page_.activateWindow();
    // EXPECT rather than ASSERT, since a fatal assertion returns a value-less result and cannot be
    // used in a constructor. Without an active window Qt reports no focus widget, and key presses
    // would lose their target.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&page_));
    page_.setFocus();
  }

  // Appends the row to the list in the order it is laid out, so list index and position on screen
  // agree. The layout gives the label and the check box to the row as children, which is how
  // toggle_of() finds the switch later.
  QFrame* make_row(views::RowList& list) {
    auto* row = new QFrame;
    row->setObjectName("row");
    row->setStyleSheet(kRowSheet);
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(new QLabel("Tweak"), 1);
    auto* toggle = new QCheckBox;
    QObject::connect(toggle, &QCheckBox::clicked, [this] { ++switch_clicks_; });
    layout->addWidget(toggle);
    list.push_back(row);
    return row;
  }

  // A key as the user presses it: to whatever has the keyboard focus.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // One second passes before each key, well beyond the debounce interval, so no press is dropped
    // for following the last too closely.
    now_ += 1.0;
    // Looked up anew for each key, because an earlier press may have opened or closed a dialog and
    // moved the focus.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &page_, static_cast<Qt::Key>(key), modifiers);
  }

  QCheckBox* toggle_of(QWidget* row) { return row->findChild<QCheckBox*>(); }
  // Gives null when no dialog is open or the topmost one has no button of that name.
  QPushButton* dialog_button(const char* name) {
    auto* dialog = host_->top_dialog();
    return dialog ? dialog->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
  }

  // Members are destroyed in reverse order: the navigation goes before the state, configuration
  // and keyboard it was given, and the keyboard goes before the page, which deletes the overlay
  // host as its child.
  QWidget page_;
  QToolButton* maximize_;
  QWidget* view_;
  QScrollArea* scroll_;
  views::OverlayHost* host_;
  std::unique_ptr<views::VirtualKeyboard> keyboard_;
  std::shared_ptr<views::RowList> left_ = std::make_shared<views::RowList>();
  std::shared_ptr<views::RowList> right_ = std::make_shared<views::RowList>();
  std::shared_ptr<views::ButtonList> buttons_ = std::make_shared<views::ButtonList>();
  views::NavigationConfig config_;
  utils::AppState state_;
  double now_ = 1000.0;
  std::unique_ptr<views::GamepadNavigation> navigation_;
  std::vector<std::string> clicks_;
  std::vector<std::string> shown_;
  std::vector<int> menu_clicks_;
  int switch_clicks_ = 0;
  int window_clicks_ = 0;
};

// Renders the widget and samples one pixel at half its width and near its top, away from the
// vertically centred text. A 40 pixel high image is read at y = 2 + 8 = 10. This checks the
// painted colour, which a style sheet comparison alone would not prove.
QColor colour_inside(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  return image.pixelColor(image.width() / 2, 2 + image.height() / 5);
}

TEST_F(NavigationTest, ArrowKeysAndEnterWalkThePageAndMarksComeOffExactly) {
  press(Qt::Key_Right);
  ASSERT_EQ(state_.focus_area, "content");
  EXPECT_TRUE(views::has_focus_look((*left_)[0]));
  EXPECT_EQ(colour_inside((*left_)[0]), QColor("#3a3a5e")) << "the row's own rule is outranked";

  press(Qt::Key_Down);
  EXPECT_TRUE(views::has_focus_look((*left_)[1]));
  EXPECT_FALSE(views::has_focus_look((*left_)[0]));
  // The whole text must match, since leftover focus rules would pile up as the focus passes over
  // the row again and again.
  EXPECT_EQ((*left_)[0]->styleSheet(), kRowSheet);
  EXPECT_EQ(colour_inside((*left_)[0]), QColor("#32325a"));

  press(Qt::Key_Return);
  EXPECT_TRUE(toggle_of((*left_)[1])->isChecked());
  EXPECT_EQ(switch_clicks_, 1) << "the handler runs as for a click";

  // Right keeps the row, going from left row 1 to right row 1. The first Down reaches row 2, the
  // last one there, and the second Down leaves for the buttons.
  press(Qt::Key_Right);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  ASSERT_EQ(state_.focus_area, "buttons") << "the right column has three rows";
  EXPECT_TRUE(views::has_focus_look((*buttons_)[0]));
  EXPECT_FALSE(views::has_focus_look((*right_)[2]));
  press(Qt::Key_Right);
  press(Qt::Key_Return);
  // Right moved from button 0 to button 1, so Enter runs the second button's handler once and
  // leaves Apply alone.
  EXPECT_EQ(clicks_, std::vector<std::string>{"optimize_all"});
  EXPECT_EQ((*buttons_)[0]->styleSheet(), "QPushButton { background: #00ff88; }");

  press(Qt::Key_Escape);
  EXPECT_EQ(state_.focus_area, "content");
  // The index counts within a column: the last row focused was right row 2, so it is 2 and not 5 +
  // 2 = 7.
  EXPECT_EQ(state_.content_focus_index, 2);
  // These two presses together must ask for the current view exactly once.
  press(Qt::Key_Escape);
  press(Qt::Key_Escape);
  EXPECT_EQ(shown_, std::vector<std::string>{"quick_optimize"});
}

TEST_F(NavigationTest, EnterOnADisabledControlDoesNothing) {
  (*buttons_)[0]->setEnabled(false);
  toggle_of((*left_)[1])->setEnabled(false);
  press(Qt::Key_Right);
  press(Qt::Key_Down);
  EXPECT_EQ(state_.content_focus_index, 2) << "a row whose switch is disabled is passed over";
  // Setting the state directly puts the focus on the disabled button, whether or not arrow keys
  // could get there. Enter must then check the button itself.
  state_.focus_area = "buttons";
  state_.button_focus_index = 0;
  press(Qt::Key_Return);
  EXPECT_TRUE(clicks_.empty());
}

TEST_F(NavigationTest, EnterWithADialogOpenReachesTheDialogOnly) {
  state_.focus_area = "buttons";
  int confirmed = 0;
  views::show_confirmation_dialog(*host_, "en", utils::COLORS, "Apply?", "Changes Windows.",
                                  [&] { ++confirmed; });
  // The first Down moves from the dialog's initial button to Cancel, while the page's own button
  // index stays at 0.
  press(Qt::Key_Down);
  EXPECT_EQ(state_.button_focus_index, 0) << "arrows move inside the dialog";
  EXPECT_EQ(QApplication::focusWidget(), dialog_button("confirm_cancel"));
  press(Qt::Key_Return);
  EXPECT_EQ(confirmed, 0);
  EXPECT_EQ(host_->dialog_count(), 0);

  views::show_confirmation_dialog(*host_, "en", utils::COLORS, "Apply?", "Changes Windows.",
                                  [&] { ++confirmed; });
  // With no arrow pressed first, Enter confirms, so Confirm is where a new dialog starts. The
  // counter goes from 0 to 1, which also shows that the cancelled dialog never ran its callback.
  press(Qt::Key_Return);
  EXPECT_EQ(confirmed, 1);
  EXPECT_TRUE(clicks_.empty()) << "the page's focused Apply was not pressed";
}

TEST_F(NavigationTest, EscapeClosesTheTopmostDialog) {
  views::show_confirmation_dialog(*host_, "en", utils::COLORS, "Apply?", "M", [] {});
  views::show_info_dialog(*host_, utils::COLORS, "Info", "More");
  // Two dialogs are stacked and each Escape removes one, so the count goes from 2 to 1 to 0 and
  // the confirmation underneath survives the first press.
  press(Qt::Key_Escape);
  ASSERT_EQ(host_->dialog_count(), 1);
  EXPECT_EQ(host_->top_dialog()->objectName(), "confirmation_dialog");
  press(Qt::Key_Escape);
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_TRUE(shown_.empty()) << "Escape closed dialogs, it did not go back on the page";
}

TEST_F(NavigationTest, TabSpaceAndShortcutsBehindTheDisclaimerNeverReachThePage) {
  maximize_->setFocus();
  utils::SettingsStore settings(std::filesystem::temp_directory_path() / "nav_test.json",
                                nlohmann::ordered_json::object());
  // Three outcomes have to be told apart: empty while unanswered, false for declined and true for
  // accepted.
  std::optional<bool> answer;
  views::show_disclaimer_dialog(
      *host_, "en", utils::COLORS, settings, [] { return std::chrono::system_clock::now(); },
      [&](bool accepted) { answer = accepted; });
  QWidget* dialog = host_->top_dialog();
  // Each round goes forward, back and forward again, a net move of one step, so six rounds test
  // both directions from successive positions in the dialog.
  for (int i = 0; i < 6; ++i) {
    press(Qt::Key_Tab);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "after Tab " << i;
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Tab);
  }
  maximize_->setFocus();  // as a stray mouse focus would
  // Sent straight to the page's button instead of through press(), which would follow the focus
  // and might deliver the key to the dialog.
  QTest::keyClick(maximize_, Qt::Key_Space);
  QTest::keyClick(maximize_, Qt::Key_M, Qt::ControlModifier);
  press(Qt::Key_Escape);
  EXPECT_EQ(window_clicks_, 0);
  EXPECT_FALSE(answer.has_value()) << "the disclaimer must be answered";
  EXPECT_EQ(host_->dialog_count(), 1);

  QApplication::processEvents();
  // Tabbing until Decline has the focus keeps the test independent of how many controls come
  // before it.
  while (QApplication::focusWidget() != dialog_button("disclaimer_decline_button")) {
    press(Qt::Key_Tab);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // An empty optional does not equal false, so this also proves that the callback ran.
  EXPECT_EQ(answer, false) << "Space presses the dialog's own focused button";
}

TEST_F(NavigationTest, ControllerActionsReachTheUiThreadAndTheTopDialog) {
  const utils::GamepadCallbacks callbacks = navigation_->controller_callbacks();
  // The thread has ended before the event loop runs, and the wait below then lets an action queued
  // for the UI thread take effect.
  std::thread([&] { callbacks.on_right(); }).join();
  EXPECT_TRUE(test_support::process_events_until([&] { return state_.focus_area == "content"; }));

  views::show_info_dialog(*host_, utils::COLORS, "Info", "More");
  // Moves the clock past the debounce interval, so B is not mistaken for a repeat of the action
  // before it.
  now_ += 1.0;
  std::thread([&] { callbacks.on_b(); }).join();
  EXPECT_TRUE(test_support::process_events_until([&] { return host_->dialog_count() == 0; }));
  EXPECT_EQ(state_.focus_area, "content") << "B closed the dialog and did nothing behind it";
}

// The accepted move is at 1000.00 s. Down at 1000.03 is dropped, and Down at 1000.08 counts, being
// 80 ms after the accepted move and 50 ms after the dropped one.
TEST_F(NavigationTest, MovesAreDebouncedAndDroppedWhileBusy) {
  navigation_->navigate_right();
  now_ += 0.03;
  navigation_->navigate_down();
  EXPECT_EQ(state_.content_focus_index, 0) << "30 ms after the last move";
  now_ += 0.05;
  navigation_->navigate_down();
  EXPECT_EQ(state_.content_focus_index, 1);

  ASSERT_TRUE(state_.set_busy(true));
  // With a full second gone, debouncing cannot explain the ignored calls, which leaves the busy
  // flag as the reason.
  now_ += 1.0;
  navigation_->navigate_down();
  navigation_->select_current();
  EXPECT_EQ(state_.content_focus_index, 1);
  EXPECT_EQ(switch_clicks_, 0);
}

TEST_F(NavigationTest, StickScrollsTheViewOneStepAtATime) {
  // Lets the layout settle first, because the scroll bar has no usable range until the content has
  // its size.
  QApplication::processEvents();
  navigation_->gamepad_scroll_down();
  navigation_->gamepad_scroll_down();  // dropped: the first step still scrolls
  EXPECT_TRUE(test_support::process_events_until(
      [&] { return scroll_->verticalScrollBar()->value() == 50; }));
  // Reaching 50 could be a moment on the way to 100. Waiting and reading again shows that the
  // second call was dropped and not queued.
  QTest::qWait(100);
  EXPECT_EQ(scroll_->verticalScrollBar()->value(), 50);
  navigation_->gamepad_scroll_up();
  EXPECT_TRUE(test_support::process_events_until(
      [&] { return scroll_->verticalScrollBar()->value() == 0; }));
}

// Sends keys by the same route as the page tests, so the navigation has to hand them to the
// keyboard while it is open. The edited field stands outside the page, and its text changes
// through the keyboard alone.
class KeyboardTest : public NavigationTest {
 protected:
  void open(QLineEdit* field) { keyboard_->open(field, "Enter Password"); }
  void keys(std::initializer_list<int> sequence) {
    for (const int key : sequence) press(key);
  }
  QLineEdit field_;
};

TEST_F(KeyboardTest, FillsAFieldThroughTheArrowKeysAndOk) {
  field_.setText("abcd");
  open(&field_);
  EXPECT_EQ(keyboard_->preview_text(), "abcd");
  // Row 4: shift, space, backspace, OK.
  keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right});
  // Four Downs reach shift at column 0 and two Rights reach backspace. Three presses there cut
  // "abcd" to "a".
  keys({Qt::Key_Return, Qt::Key_Return, Qt::Key_Return});
  EXPECT_EQ(keyboard_->preview_text(), "a");
  keys({Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return});
  EXPECT_EQ(keyboard_->preview_text(), "a3") << "from backspace Up leads to column 2 of row 0";
  EXPECT_EQ(field_.text(), "abcd") << "nothing is written before OK";
  // Going down from column 2 returns to backspace, so a single Right is enough to reach OK.
  keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Return});
  EXPECT_EQ(field_.text(), "a3");
  EXPECT_FALSE(keyboard_->state().active);
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_EQ(state_.focus_area, "menu") << "the page focus stayed where it was";
}

TEST_F(KeyboardTest, MasksAPasswordAndForgetsItOnCancel) {
  field_.setEchoMode(QLineEdit::Password);
  field_.setText("old");
  open(&field_);
  keys({Qt::Key_Right, Qt::Key_Right, Qt::Key_Return});  // "3"
  // From "3" in column 2 the four Downs land on backspace, and two Lefts lead to shift. Three Ups
  // then stop at row 1, column 0, which is Q.
  keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Left,
        Qt::Key_Return});                                      // shift
  keys({Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return});  // Q
  auto* preview = host_->top_dialog()->findChild<QLabel*>("vkb_preview");
  ASSERT_NE(preview, nullptr);
  // Five characters are "old" plus "3Q". The length is compared instead of the text, and the label
  // is then checked for showing neither part in clear.
  EXPECT_EQ(keyboard_->preview_text().size(), 5);
  EXPECT_FALSE(preview->text().contains("old"));
  EXPECT_FALSE(preview->text().contains("3Q"));
  // The list counts from 0 and the rows above hold 40 keys, so index 40 is the first key of row 4.
  // It is still lit after Q was typed, so shift stays on until pressed again.
  const auto shift_key = host_->top_dialog()->findChildren<QLabel*>("vkb_key")[40];
  EXPECT_TRUE(shift_key->styleSheet().contains("255, 180, 0")) << "shift stays lit";

  press(Qt::Key_Escape);
  EXPECT_EQ(field_.text(), "old");
  EXPECT_TRUE(keyboard_->preview_text().isEmpty()) << "the typed copy is gone";

  open(&field_);
  EXPECT_FALSE(keyboard_->state().shift) << "each opening starts lower case";
  EXPECT_EQ(keyboard_->state().row, 0);
  // Pressing OK without typing writes back the field's own text. Had "3Q" survived the cancel, it
  // would show up here.
  keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right,
        Qt::Key_Right, Qt::Key_Return});
  EXPECT_EQ(field_.text(), "old");
}

}  // namespace

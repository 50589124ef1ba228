/*
 * Exercises the switch rows as real widgets: a test builds rows with a factory, clicks them or
 * sets them from code, then reads back the option record, the row lists and the dialog host. The
 * fixture owns the record, the lists and the mutex and hands the same ones to the factory and the
 * bulk functions, so a change made along one path shows up along the others. A click on a plain
 * row writes the record at once, while a guarded row first opens a question on the overlay host.
 * Values set by code must reach the switches without running either handler.
 */
#include "views/switch_rows.h"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "qt_test_app.h"
#include "translations/translations.h"
#include "views/overlay_host.h"
#include "views/switch_cache.h"
#include "views/switch_sync.h"
#include "views/toggle_switch.h"

namespace {

using views::Column;
using views::OptionRecord;

// A page with its dialog host and a factory over it.
class SwitchRowTest : public test_support::QtTest {
 protected:
  SwitchRowTest() {
    page_.resize(1000, 800);
    page_.show();
  }

  // Rows belong to the page, so the test's end deletes them.
  QFrame* adopt(QFrame* row) {
    row->setParent(&page_);
    return row;
  }
  QFrame* row(const std::string& key, const views::SwitchLook& look = {}) {
    // The row is tied to the fixture's own record and lists, so a test can see the key that a
    // click writes and the lists the row was added to.
    return adopt(
        factory_.create_switch(key, "Title", "Description", options_, lists_, Column::left, look));
  }
  QFrame* xbox_row() {
    // The dialog texts make this a guarded row: turning it on opens a question on host_ and leaves
    // the record off until that is confirmed.
    return adopt(factory_.create_debloat_switch(
        "disable_xbox", "Disable Xbox", "Xbox apps", options_, lists_, Column::left, {},
        views::DialogTexts{"Are you sure?", "This breaks Game Pass."}));
  }
  static QAbstractButton* toggle(QWidget* row) { return views::row_switch(row); }
  static QString description(QWidget* row) {
    // The row must contain a label with this object name, because the search result is used
    // directly.
    return row->findChild<QLabel*>("switch_desc")->text();
  }
  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  void click_dialog(const char* name) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
    // checks still run.
    ASSERT_NE(host_->top_dialog(), nullptr);
    click(host_->top_dialog()->findChild<QPushButton*>(name));
  }
  bool wanted(const std::string& key) {
    // The contains check comes first because operator[] on a non-const JSON object inserts a
    // missing key, which would spoil checks that a key is absent. A text value such as "google"
    // counts as not wanted.
    return options_.contains(key) && options_[key].is_boolean() && options_[key].get<bool>();
  }

  std::mutex lock_;
  // The record and the lists are declared before page_, so they are still there while page_
  // deletes its rows.
  OptionRecord options_ = OptionRecord::object();
  views::SwitchRowLists lists_;
  QWidget page_;
  views::OverlayHost* host_ = new views::OverlayHost(&page_);
  // Takes the addresses of page_ and lock_ and the value of host_, so it has to stay below them:
  // members are initialised in the order of declaration.
  views::SwitchFactory factory_{{.page = &page_,
                                 .overlays = host_,
                                 .state_lock = &lock_,
                                 .get_text = translations::get_text,
                                 .get_lang_fn = [] { return std::string("en"); }}};
};

TEST_F(SwitchRowTest, MissingKeyShowsOffAndAClickAddsItToTheRecord) {
  QFrame* box = row("quick_power");
  ASSERT_NE(toggle(box), nullptr) << "the switch is a direct item of the row's layout";
  EXPECT_FALSE(toggle(box)->isChecked());
  // Building the row only reads the record; the key first appears with the click below.
  EXPECT_FALSE(options_.contains("quick_power"));

  click(toggle(box));

  EXPECT_TRUE(wanted("quick_power"));
  EXPECT_EQ(box->property("key").toString(), "quick_power");
  EXPECT_EQ(box->property("column").toString(), "left");
  // A row goes into the list of all rows and into the list of its column.
  EXPECT_EQ(*lists_.all, views::RowList{box});
  EXPECT_EQ(*lists_.left, views::RowList{box});
}

TEST_F(SwitchRowTest, ForceDisabledRowIsOffCannotBeUsedAndTurnsItsKeyOffAtEveryBuild) {
  // The key starts as true, so the false read after the build can only come from the build itself.
  options_["system_bcd_tweaks"] = true;
  QFrame* box =
      row("system_bcd_tweaks", {.force_disabled = true, .disabled_text = QString("Not available")});
  EXPECT_FALSE(wanted("system_bcd_tweaks"));
  EXPECT_FALSE(toggle(box)->isChecked());
  EXPECT_FALSE(toggle(box)->isEnabled());
  EXPECT_EQ(description(box), "Not available");

  // Qt gives no mouse press to a disabled button, so neither the switch nor the key may move here.
  click(toggle(box));
  EXPECT_FALSE(toggle(box)->isChecked());
  EXPECT_FALSE(wanted("system_bcd_tweaks"));
}

TEST_F(SwitchRowTest, DescriptionFollowsTheRowsVariant) {
  struct Case {
    const char* name;
    views::SwitchLook look;
    const char* shown;
  };
  // The warning text replaces the description only when the row has a warning, an icon and a text.
  // Without the text, or without the icon, "Description" stays.
  const std::vector<Case> cases = {
      {"icon warning row with a text",
       {.warning = true, .warning_text = QString("Caution"), .show_icon = true},
       "Caution"},
      {"icon warning row without a text", {.warning = true, .show_icon = true}, "Description"},
      {"plain warning row keeps its description",
       {.warning = true, .warning_text = QString("Caution")},
       "Description"},
      {"force-disabled without a text", {.force_disabled = true}, "Description"},
  };
  for (const Case& c : cases) {
    // Each pass adds another row for the same key, so the label lookups start at this box and not
    // at the page.
    QFrame* box = row("memory_compression", c.look);
    EXPECT_EQ(description(box), c.shown) << c.name;
    EXPECT_EQ(box->findChild<QLabel*>("switch_icon") != nullptr, c.look.show_icon) << c.name;
    // row_switch hands out the general button type, and active_color exists only on the
    // ToggleSwitch that the factory puts in the row.
    auto* toggle_switch = static_cast<views::ToggleSwitch*>(toggle(box));
    // The colour depends on the warning flag alone, so the plain warning row has the warning
    // colour although its text is unchanged.
    EXPECT_EQ(toggle_switch->active_color(),
              views::to_qcolor(c.look.warning ? utils::COLORS.warning : utils::COLORS.accent))
        << c.name;
  }
}

TEST_F(SwitchRowTest, InfoButtonShowsTheRowsDialog) {
  std::vector<QString> shown;
  // A separate factory without an overlay host: its dialog hook only records the title, so the
  // click opens no window. Its language is "de", which shows that the tooltip asks get_lang_fn.
  views::SwitchFactory factory(
      {.page = &page_,
       .state_lock = &lock_,
       .get_text = translations::get_text,
       .get_lang_fn = [] { return std::string("de"); },
       .show_info_dialog = [&](const QString& title, const QString&) { shown.push_back(title); }});
  QFrame* box =
      adopt(factory.create_switch("quick_power", "T", "D", options_, lists_, Column::right,
                                  {.info_dialog = views::DialogTexts{"Info", "Text"}}));
  auto* info = box->findChild<QToolButton*>("info_button");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->toolTip().toStdString(), translations::get_text("more_info", "de"));
  click(info);
  EXPECT_EQ(shown, std::vector<QString>{"Info"});
  EXPECT_EQ(*lists_.right, views::RowList{box});
}

TEST_F(SwitchRowTest, EnableConfirmationCancelLeavesSwitchAndRecordOff) {
  QFrame* box = xbox_row();
  click(toggle(box));
  ASSERT_EQ(host_->dialog_count(), 1);
  EXPECT_EQ(host_->top_dialog()->objectName(), "enable_confirmation_dialog");
  // Compared with the translation table and not with a literal, so rewording the translation does
  // not break the test.
  EXPECT_EQ(host_->top_dialog()->findChild<QPushButton*>("enable_cancel")->text().toStdString(),
            translations::get_text("debloat_xbox_cancel_button", "en"));

  click_dialog("enable_cancel");

  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_FALSE(toggle(box)->isChecked());
  EXPECT_FALSE(wanted("disable_xbox"));
}

TEST_F(SwitchRowTest, EnableConfirmationConfirmTurnsTheRecordOn) {
  QFrame* box = xbox_row();
  click(toggle(box));
  // Only this confirmation writes the key; the click before it merely opened the question.
  click_dialog("enable_confirm");
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_TRUE(toggle(box)->isChecked());
  EXPECT_TRUE(wanted("disable_xbox"));
}

TEST_F(SwitchRowTest, EnableConfirmationClosedElsewhereCountsAsCancelled) {
  QFrame* box = xbox_row();
  click(toggle(box));
  host_->pop_dialog();
  // No event loop runs in this test, so deletions queued by deleteLater are carried out here,
  // before the switch and the record are read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(toggle(box)->isChecked());
  EXPECT_FALSE(wanted("disable_xbox"));
}

TEST_F(SwitchRowTest, EnableConfirmationIsAskedOnlyWhenTurningOnWhatTheRecordHasOff) {
  QFrame* box = xbox_row();
  // The switch still shows off while the record is already true. Clicking it only brings the two
  // together, so there is nothing to confirm.
  options_["disable_xbox"] = true;  // Optimize All, or a synchronisation, set the record
  click(toggle(box));
  EXPECT_EQ(host_->dialog_count(), 0) << "on while the record is on";
  EXPECT_TRUE(toggle(box)->isChecked());

  // Now both are on, and this click writes false without a question.
  click(toggle(box));
  EXPECT_EQ(host_->dialog_count(), 0) << "turning off never asks";
  EXPECT_FALSE(wanted("disable_xbox"));
}

TEST_F(SwitchRowTest, ProgrammaticClickRunsTheHandlerLikeTheMouse) {
  QFrame* plain = row("quick_gamemode");
  QFrame* xbox = xbox_row();
  // click() produces no mouse event, so this covers handlers that hang on the button's signal and
  // not on the mouse.
  toggle(plain)->click();
  EXPECT_TRUE(wanted("quick_gamemode"));
  toggle(xbox)->click();
  EXPECT_EQ(host_->dialog_count(), 1) << "Enter on a guarded row opens its question";
}

TEST_F(SwitchRowTest, ValuesSetByCodeNeverRunAHandler) {
  QFrame* plain = row("quick_gamemode");
  QFrame* xbox = xbox_row();
  // A separate record, so that options_ stays empty unless a handler runs and writes to it.
  const OptionRecord live = {{"quick_gamemode", true}, {"disable_xbox", true}};
  views::set_row_switches(*lists_.all, live);
  EXPECT_TRUE(toggle(plain)->isChecked());
  EXPECT_TRUE(toggle(xbox)->isChecked());
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_FALSE(options_.contains("quick_gamemode")) << "the handler would have written it";

  // Switches that are on now go off, and this direction must not open a question either.
  views::toggle_all_switches(options_, *lists_.all, false, &page_, lock_);
  EXPECT_EQ(host_->dialog_count(), 0);
}

TEST_F(SwitchRowTest, ToggleAllSetsEveryUnskippedKeyAndEveryUsableSwitch) {
  // One record holds each kind of entry: a plain key, a blocked one, a guarded one, one without a
  // row, and a text.
  options_ = {{"quick_power", false},
              {"system_bcd_tweaks", false},
              {"disable_xbox", false},
              {"hidden_key", false},
              {"network_dns_provider", "google"}};
  QFrame* plain = row("quick_power");
  QFrame* blocked = row("system_bcd_tweaks", {.force_disabled = true});
  QFrame* xbox = xbox_row();

  views::toggle_all_switches(options_, *lists_.all, true, &page_, lock_, {"hidden_key"});

  EXPECT_TRUE(wanted("quick_power"));
  EXPECT_TRUE(wanted("system_bcd_tweaks")) << "the record, not the disabled switch";
  EXPECT_TRUE(wanted("disable_xbox"));
  EXPECT_FALSE(wanted("hidden_key"));
  EXPECT_EQ(options_["network_dns_provider"], "google") << "a text is no switch";
  EXPECT_TRUE(toggle(plain)->isChecked());
  // The blocked switch stays off although its key is now true, so the record and the widget differ
  // on purpose here.
  EXPECT_FALSE(toggle(blocked)->isChecked());
  EXPECT_TRUE(toggle(xbox)->isChecked());
  EXPECT_EQ(host_->dialog_count(), 0) << "Optimize All asks nothing";
  // Keys of any type are reported when no row carries them, so the text entry is listed next to
  // the skipped key.
  EXPECT_EQ(views::keys_without_row(options_, *lists_.all, lock_),
            (std::set<std::string, std::less<>>{"hidden_key", "network_dns_provider"}));
}

TEST_F(SwitchRowTest, CardHoldsItsRowsUnderItsTitle) {
  QFrame* first = row("quick_power");
  QFrame* second = row("quick_tcp");
  QFrame* card = factory_.create_category_section("Power", "bolt", {first, second});
  EXPECT_EQ(card->findChild<QLabel*>("category_title")->text(), "Power");
  // The rows were children of page_ until now; putting them in the card makes the card their
  // parent.
  EXPECT_EQ(first->parentWidget(), card);
  EXPECT_EQ(second->parentWidget(), card);
}

TEST_F(SwitchRowTest, ClearingTheListsKeepsTheSameListObjects) {
  // A second holder of the same list. Whoever took the pointer earlier must see rows added after a
  // clear, so clear may empty the list but not replace it.
  const auto all = lists_.all;
  row("quick_power");
  lists_.clear();
  row("quick_tcp");
  EXPECT_EQ(lists_.all, all);
  // One entry means that quick_power was removed and that quick_tcp went into this very list.
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front()->property("key").toString(), "quick_tcp");
}

}  // namespace

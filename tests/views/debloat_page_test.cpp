#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "switch_page_fixture.h"
#include "views/debloat_catalogue.h"
#include "views/optimization_views.h"

namespace {

constexpr platform::VersionNumbers kWindows10{10, 0, 19045};

std::vector<std::string> keys_of(const views::RowList& rows) {
  std::vector<std::string> keys;
  for (const QWidget* row : rows) keys.push_back(row->property("key").toString().toStdString());
  return keys;
}

class DebloatPageTest : public test_support::SwitchPageTest {
 protected:
  views::SwitchPage& build() { return SwitchPageTest::build(views::make_debloat_page(ctx())); }
  bool wanted(const std::string& key) { return SwitchPageTest::wanted(debloat_, key); }
  // The bloatware removed through the page, the record and the switches read live.
  void remove_bloatware(views::SwitchPage& page) {
    machine_->set_prompt({sim::PromptAnswer::accept});
    sync_now();
    click(switch_of("remove_bloatware"));
    EXPECT_EQ(host_->dialog_count(), 0) << "switching the removal on asks nothing";
    apply_and_confirm(page);
    ASSERT_TRUE(wait_for_runs(page));
    ASSERT_TRUE(engine_._is_bloatware_removed());
    ASSERT_TRUE(switch_of("remove_bloatware")->isChecked());
  }
  void ask_to_restore() {
    click(switch_of("remove_bloatware"));
    ASSERT_NE(host_->top_dialog(), nullptr);
    ASSERT_EQ(host_->top_dialog()->objectName(), "bloatware_restore_dialog");
  }
};

TEST_F(DebloatPageTest, CatalogueOnWindows11) {
  auto& page = build();
  std::vector<std::string> table;
  for (const auto& entry : views::DEBLOAT_SWITCH_ROWS) table.emplace_back(entry.key);
  EXPECT_EQ(keys_of(*page.lists().all), table);
  EXPECT_EQ(keys_of(*page.lists().left),
            (std::vector<std::string>{"remove_bloatware", "disable_xbox", "disable_onedrive",
                                      "disable_copilot", "disable_recall"}));
  EXPECT_EQ(page.lists().right->size(), 4u);
  EXPECT_NE(widget("system_wide_header"), nullptr);
  EXPECT_NE(widget("ai_removal_header"), nullptr);
  EXPECT_EQ(widget("note_line"), nullptr);
  EXPECT_EQ(text_of("page_title"), "Debloat");
}

TEST_F(DebloatPageTest, Windows10HasNoAiRowsAndKeepsTheirKeys) {
  machine_->set_version(kWindows10);
  debloat_["disable_copilot"] = true;
  auto& page = build();
  EXPECT_EQ(page.lists().all->size(), 7u);
  EXPECT_EQ(widget("ai_removal_header"), nullptr);
  click(widget("restore_all_button"));
  EXPECT_TRUE(wanted("disable_copilot")) << "no row shows it, so Restore All leaves it";
  EXPECT_FALSE(wanted("disable_xbox"));
}

TEST_F(DebloatPageTest, GamingAccountShowsTheAiRowsAndTheNote) {
  shadow_ = true;
  auto& page = build();
  EXPECT_EQ(keys_of(*page.lists().all),
            (std::vector<std::string>{"disable_copilot", "disable_recall"}));
  EXPECT_EQ(*page.lists().left, *page.lists().all);
  EXPECT_TRUE(page.lists().right->empty());
  EXPECT_EQ(widget("system_wide_header"), nullptr);
  EXPECT_EQ(widget("ai_removal_header")->layout()->contentsMargins().top(), 0);
  EXPECT_EQ(text_of("note_text").toStdString(),
            translations::get_text("debloat_shadow_profile_info", "en"));
}

TEST_F(DebloatPageTest, GamingAccountOnWindows10ShowsTheNoteInsteadOfAnEmptyCard) {
  shadow_ = true;
  machine_->set_version(kWindows10);
  auto& page = build();
  EXPECT_TRUE(page.lists().all->empty());
  EXPECT_EQ(widget("ai_removal_header"), nullptr);
  EXPECT_NE(widget("note_line"), nullptr);
}

TEST_F(DebloatPageTest, XboxAsksBeforeItIsDisabledButOptimizeAllDoesNot) {
  build();
  ASSERT_FALSE(switch_of("disable_xbox")->isChecked());
  click(switch_of("disable_xbox"));
  ASSERT_NE(host_->top_dialog(), nullptr);
  EXPECT_EQ(host_->top_dialog()->findChild<QLabel*>("dialog_content")->text().toStdString(),
            translations::get_text("debloat_xbox_confirm_content", "en"));
  click(dialog_button("enable_cancel"));
  EXPECT_FALSE(switch_of("disable_xbox")->isChecked());
  EXPECT_FALSE(wanted("disable_xbox"));

  click(switch_of("disable_xbox"));
  EXPECT_EQ(dialog_button("enable_confirm")->text().toStdString(),
            translations::get_text("debloat_xbox_confirm_button", "en"));
  click(dialog_button("enable_confirm"));
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_TRUE(switch_of("disable_xbox")->isChecked());
  EXPECT_TRUE(wanted("disable_xbox"));
  click(switch_of("disable_xbox"));
  EXPECT_EQ(host_->dialog_count(), 0) << "switching it off never asks";
  EXPECT_FALSE(wanted("disable_xbox"));

  click(widget("optimize_all_button"));
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_TRUE(switch_of("disable_xbox")->isChecked());
  EXPECT_TRUE(wanted("disable_xbox"));
}

TEST_F(DebloatPageTest, RestoreBringsTheAppsBackWithTheLiveStateAndOnlyThatChange) {
  auto& page = build();
  remove_bloatware(page);
  const bool search_disabled = engine_._is_search_disabled();
  click(switch_of("disable_search"));  // flipped, never applied
  ask_to_restore();
  EXPECT_EQ(host_->top_dialog()->findChild<QLabel*>("restore_question")->text().toStdString(),
            translations::get_text("debloat_bloatware_restore_question", "en"));

  click(dialog_button("restore_yes"));
  EXPECT_EQ(host_->dialog_count(), 0) << "no second question";
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_FALSE(engine_._is_bloatware_removed());
  EXPECT_EQ(engine_._is_search_disabled(), search_disabled) << "the unapplied flip stayed out";
  EXPECT_FALSE(switch_of("remove_bloatware")->isChecked());
  EXPECT_EQ(switch_of("disable_search")->isChecked(), search_disabled) << "read live again";
}

TEST_F(DebloatPageTest, CancellingTheRestoreKeepsTheRemoval) {
  auto& page = build();
  remove_bloatware(page);
  ask_to_restore();
  click(dialog_button("restore_cancel"));
  EXPECT_TRUE(switch_of("remove_bloatware")->isChecked());
  EXPECT_TRUE(wanted("remove_bloatware"));
  EXPECT_EQ(page.runner().working(), 0);
  EXPECT_TRUE(engine_._is_bloatware_removed());
}

TEST_F(DebloatPageTest, RestoreRefusedWhileBusyPutsTheSwitchBackToTheLiveState) {
  auto& page = build();
  remove_bloatware(page);
  ask_to_restore();
  ASSERT_TRUE(state_.set_busy(true));  // a scan started meanwhile
  click(dialog_button("restore_yes"));
  EXPECT_EQ(page.runner().working(), 0);
  EXPECT_TRUE(switch_of("remove_bloatware")->isChecked());
  EXPECT_TRUE(wanted("remove_bloatware"));
  EXPECT_TRUE(engine_._is_bloatware_removed());
  state_.set_busy(false);
}

TEST_F(DebloatPageTest, SwitchingTheRemovalOffWhileTheRecordIsOffAsksNothing) {
  build();
  debloat_["remove_bloatware"] = false;
  switch_of("remove_bloatware")->setChecked(true);  // shown on, wanted off
  click(switch_of("remove_bloatware"));
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_FALSE(wanted("remove_bloatware"));
}

TEST_F(DebloatPageTest, ReTextKeepsValuesAndTheTitle) {
  build();
  click(switch_of("disable_onedrive"));
  set_lang("de");
  parts_.rebuild("de");
  EXPECT_TRUE(switch_of("disable_onedrive")->isChecked());
  EXPECT_EQ(text_of("page_title"), "Debloat");
  EXPECT_EQ(static_cast<QPushButton*>(widget("apply_button"))->text().toStdString(),
            translations::get_text("debloat_apply_changes", "de"));
}

}  // namespace

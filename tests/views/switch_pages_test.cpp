#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "switch_page_fixture.h"
#include "views/optimization_views.h"
#include "views/quick_catalogue.h"
#include "views/switch_cache.h"
#include "views/view_switching.h"

namespace {

using views::OptionRecord;

std::vector<std::string> keys_of(const views::RowList& rows) {
  std::vector<std::string> keys;
  for (const QWidget* row : rows) keys.push_back(row->property("key").toString().toStdString());
  return keys;
}

std::vector<std::string> quick_keys(bool (*keep)(const views::SwitchRowDef&)) {
  std::vector<std::string> keys;
  for (const auto& entry : views::QUICK_SWITCH_ROWS) {
    if (keep(entry)) keys.emplace_back(entry.key);
  }
  return keys;
}

class QuickPageTest : public test_support::SwitchPageTest {
 protected:
  views::SwitchPage& build() {
    return SwitchPageTest::build(views::make_quick_optimize_page(ctx()));
  }
  bool wanted(const std::string& key) { return SwitchPageTest::wanted(quick_, key); }
};

TEST_F(QuickPageTest, CatalogueFillsBothColumnsInTableOrder) {
  auto& page = build();
  EXPECT_EQ(keys_of(*page.lists().all), quick_keys([](const auto&) { return true; }));
  EXPECT_EQ(keys_of(*page.lists().left),
            quick_keys([](const auto& entry) { return entry.column == views::Column::left; }));
  EXPECT_EQ(page.lists().right->size(), 9u);
  EXPECT_EQ(page.view()->findChildren<QFrame*>("category_card").size(), 7);
  QWidget* throttling = (*page.lists().all)[7];
  EXPECT_EQ(throttling->findChild<QLabel*>("switch_title")->text(), "Throttling");
  EXPECT_EQ(throttling->findChild<QLabel*>("switch_desc")->text(), "All users • No limits");
  EXPECT_EQ(parts_.switch_containers, page.lists().all);
  EXPECT_EQ(parts_.nav.containers.at("quick_left"), page.lists().left);
  EXPECT_EQ(parts_.nav.containers.at("quick_all"), page.lists().all);
  ASSERT_EQ(parts_.buttons->size(), 3u);
  EXPECT_EQ((*parts_.buttons)[0]->objectName(), "apply_button");
  EXPECT_EQ(parts_.nav.buttons.at("quick_apply")->front(), (*parts_.buttons)[0]);
}

TEST_F(QuickPageTest, GamingAccountShowsTwelveRowsAndTheNote) {
  shadow_ = true;
  quick_ = views::make_quick_optimize_options(true);
  auto& page = build();
  EXPECT_EQ(keys_of(*page.lists().all),
            quick_keys([](const auto& entry) { return !entry.hidden_in_gaming_account; }));
  EXPECT_EQ(keys_of(*page.lists().left),
            (std::vector<std::string>{"quick_transparency", "quick_visual", "quick_animations",
                                      "quick_hwaccel"}));
  EXPECT_EQ(page.lists().right->size(), 8u);
  EXPECT_EQ(page.view()->findChildren<QFrame*>("category_card").size(), 4);
  EXPECT_NE(switch_of("privacy_cortana"), nullptr) << "shown although it starts off";
  EXPECT_EQ(text_of("note_text").toStdString(),
            translations::get_text("system_wide_options_hidden", "en"));
}

TEST_F(QuickPageTest, GamingAccountToggleAllLeavesTheHiddenKeysAlone) {
  shadow_ = true;
  quick_ = views::make_quick_optimize_options(true);
  build();
  click(widget("optimize_all_button"));
  for (const auto& entry : views::QUICK_SWITCH_ROWS) {
    const bool expected = !entry.hidden_in_gaming_account || entry.key == "privacy_cortana";
    EXPECT_EQ(wanted(std::string(entry.key)), expected) << entry.key;
  }
  click(widget("restore_all_button"));
  EXPECT_FALSE(wanted("privacy_cortana"));
  EXPECT_TRUE(wanted("quick_gamemode") == false);
}

using GamingAccountDebloatTest = test_support::SwitchPageTest;

TEST_F(GamingAccountDebloatTest, ToggleAllLeavesTheSevenSystemWideKeysAlone) {
  shadow_ = true;
  build(views::make_debloat_page(ctx()));
  ASSERT_EQ(keys_of(*page_object_->lists().all),
            (std::vector<std::string>{"disable_copilot", "disable_recall"}));
  click(widget("optimize_all_button"));
  int untouched = 0;
  for (const auto& [key, value] : debloat_.items()) {
    const bool shown = key == "disable_copilot" || key == "disable_recall";
    EXPECT_EQ(wanted(debloat_, key), shown) << key;
    if (!shown) ++untouched;
  }
  EXPECT_EQ(untouched, 7);
}

TEST_F(QuickPageTest, OptimizeAndRestoreAllChangeOnlyTheRecordAndSwitches) {
  build();
  click(widget("restore_all_button"));
  for (const auto& entry : views::QUICK_SWITCH_ROWS) {
    EXPECT_FALSE(wanted(std::string(entry.key))) << entry.key;
    EXPECT_FALSE(switch_of(std::string(entry.key))->isChecked()) << entry.key;
  }
  click(widget("optimize_all_button"));
  EXPECT_TRUE(switch_of("quick_nagle")->isChecked());
  EXPECT_FALSE(card()->isVisible());
  EXPECT_EQ(host_->dialog_count(), 0);
  EXPECT_FALSE(state_.is_busy());
}

TEST_F(QuickPageTest, ApplyThenCancelStartsNothing) {
  build();
  const OptionRecord before = quick_;
  click(widget("apply_button"));
  ASSERT_NE(dialog_button("confirm_cancel"), nullptr);
  EXPECT_EQ(host_->top_dialog()->findChild<QLabel*>("dialog_content")->text().toStdString(),
            translations::get_text("confirm_quick_message", "en"));
  click(dialog_button("confirm_cancel"));
  EXPECT_FALSE(state_.is_busy());
  EXPECT_FALSE(card()->isVisible());
  EXPECT_EQ(page_object_->runner().working(), 0);
  EXPECT_EQ(quick_, before);
}

TEST_F(QuickPageTest, ReTextFromAWorkerKeepsUnappliedValues) {
  auto& page = build();
  click(switch_of("quick_gamemode"));  // wanted off, not applied
  set_lang("de");
  std::thread language_change([&] { parts_.rebuild("de"); });
  test_support::process_events_until([&] {
    return text_of("page_subtitle").toStdString() ==
           translations::get_text("quick_optimize_subtitle", "de");
  });
  language_change.join();
  EXPECT_EQ(text_of("page_title").toStdString(), translations::get_text("quick_optimize", "de"));
  EXPECT_EQ(static_cast<QPushButton*>(widget("apply_button"))->text().toStdString(),
            translations::get_text("apply_changes", "de"));
  EXPECT_EQ(page.lists().all->size(), 18u);
  EXPECT_FALSE(switch_of("quick_gamemode")->isChecked());
  EXPECT_TRUE(switch_of("quick_power")->isChecked());
  EXPECT_TRUE(page.built());
}

TEST_F(QuickPageTest, ViewSwitchWithFreshCachesShowsTheStatesWithoutAWorker) {
  build();
  int syncs = 0;
  views::ViewSwitcher switcher(state_, &page_, views::switch_page_caches(quick_, full_, debloat_),
                               utils::get_logger("test"),
                               {.wall_seconds = [this] { return wall_now(); },
                                .start_sync = [&](const views::ViewParts&) { ++syncs; }});
  switcher.add_view(parts_);
  state_.cache_quick = utils::SwitchStates{{"quick_power", false}, {"quick_visual", false}};
  state_.cache_full = utils::SwitchStates{{"power_usb", true}};
  state_.cache_debloat = utils::SwitchStates{{"disable_xbox", false}};
  state_.cache_time_quick = state_.cache_time_full = state_.cache_time_debloat = wall_now();

  switcher.show_view("quick_optimize");
  EXPECT_EQ(syncs, 0);
  EXPECT_FALSE(switch_of("quick_power")->isChecked());
  EXPECT_FALSE(wanted("quick_visual"));
  EXPECT_TRUE(switch_of("quick_gamemode")->isChecked()) << "not in the cache";

  state_.cache_time_debloat = wall_now() - 301;
  switcher.show_view("quick_optimize");
  EXPECT_EQ(syncs, 1);
}

TEST(RunSummary, CountsAndFirstErrorsOnEveryPage) {
  optimizers::OptimizationResult result;
  result.applied = {"Enabling Game Mode..."};
  result.errors = {"a", "b", "c", "d"};
  struct Case {
    views::SwitchPageKind kind;
    const char* summary;
  };
  for (const Case& c :
       {Case{views::SwitchPageKind::quick, "Complete! Applied 1 | Errors 4"},
        Case{views::SwitchPageKind::full, "Complete! Applied 1 | Errors 4"},
        Case{views::SwitchPageKind::debloat, "Complete! Applied 1 changes | Errors 4"}}) {
    EXPECT_EQ(views::run_summary(c.kind, result), c.summary);
  }
  EXPECT_EQ(views::error_details(result), "• a\n• b\n• c\n(+1 more)");

  result.errors.clear();
  result.dns_selected = optimizers::DnsSelected{"google", "Google", 12.5};
  EXPECT_EQ(views::run_summary(views::SwitchPageKind::debloat, result),
            "Complete! Applied 1 changes");
  EXPECT_EQ(views::run_summary(views::SwitchPageKind::full, result),
            "Complete! Applied 1 | Errors 0 | DNS: Google (12.5ms)");
  result.dns_selected->latency = 12;
  EXPECT_TRUE(views::run_summary(views::SwitchPageKind::full, result).endsWith("(12.0ms)"));
  EXPECT_EQ(views::error_details(result), "");
}

}  // namespace

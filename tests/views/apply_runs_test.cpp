#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "switch_page_fixture.h"
#include "utils/registry.h"
#include "views/optimization_views.h"
#include "views/switch_cache.h"

namespace {

constexpr const char* kSystemProfile =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";

class ApplyRunTest : public test_support::SwitchPageTest {
 protected:
  views::SwitchPage& quick() { return build(views::make_quick_optimize_page(ctx())); }
  std::optional<std::uint32_t> throttling_index() {
    const auto value = utils::read_registry(machine_->raw_registry(), platform::Hive::local_machine,
                                            kSystemProfile, "NetworkThrottlingIndex");
    if (!value) return std::nullopt;
    return value->as<std::uint32_t>();
  }
};

TEST_F(ApplyRunTest, MatchingSwitchesChangeNothingAndResynchronise) {
  auto& page = quick();
  sync_now();
  state_.cache_time_quick = 0;
  apply_and_confirm(page);
  EXPECT_TRUE(card()->isVisible());
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_EQ(text_of("progress_status").toStdString(),
            translations::get_text("system_already_matches", "en"));
  EXPECT_EQ(text_of("progress_percent"), "100%");
  EXPECT_EQ(markers_, 0);
  EXPECT_EQ(sleeper_.slept(), std::chrono::seconds(3));
  EXPECT_FALSE(card()->isVisible());
  EXPECT_FALSE(state_.is_busy());
  EXPECT_TRUE(state_.cache_quick.has_value()) << "dropped, then probed afresh";
  EXPECT_GT(state_.cache_time_quick, 0);
}

TEST_F(ApplyRunTest, SecondRunDuringTheResultPauseKeepsItsCard) {
  auto& page = quick();
  sync_now();
  sleeper_.close();
  apply_and_confirm(page);
  ASSERT_TRUE(until_paused(1));
  ASSERT_TRUE(test_support::process_events_until([&] { return !state_.is_busy(); }));

  apply_and_confirm(page);  // allowed: the first run gave the flag back before its pause
  ASSERT_TRUE(until_paused(2));
  sleeper_.let_through(1);
  ASSERT_TRUE(test_support::process_events_until([&] { return page.runner().working() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(card()->isVisible()) << "the first run's worker left the newer card alone";

  sleeper_.open();
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_FALSE(card()->isVisible());
}

TEST_F(ApplyRunTest, NoNewerRunBeginsBeforeTheOlderRunsSummaryIsOnScreen) {
  auto& page = quick();
  sync_now();
  sleeper_.close();
  apply_and_confirm(page);
  // The worker has posted its summary and begun its pause; the UI loop has not run since.
  for (int i = 0; i < 6000 && sleeper_.sleeps() < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sleeper_.sleeps(), 1);
  // Pressed straight away, without a turn of the event loop in between.
  page.view()->findChild<QPushButton*>("apply_button")->click();
  QPushButton* proceed = dialog_button("confirm_proceed");
  ASSERT_NE(proceed, nullptr);
  proceed->click();
  EXPECT_EQ(page.runner().working(), 1) << "a newer run would have its card overwritten";

  QCoreApplication::processEvents();
  EXPECT_EQ(text_of("progress_status").toStdString(),
            translations::get_text("system_already_matches", "en"));
  EXPECT_FALSE(state_.is_busy());
  sleeper_.open();
  ASSERT_TRUE(wait_for_runs(page));
}

TEST_F(ApplyRunTest, ApplyWhileBusyStartsNothing) {
  auto& page = quick();
  ASSERT_TRUE(state_.set_busy(true));  // a scan runs
  apply_and_confirm(page);
  EXPECT_FALSE(card()->isVisible());
  EXPECT_EQ(page.runner().working(), 0);
  EXPECT_TRUE(state_.is_busy()) << "the other action keeps its flag";
  state_.set_busy(false);
}

TEST_F(ApplyRunTest, FailureBeforeTheEngineShowsItAndFreesTheFlag) {
  const std::string failure = "restore helper broke while talking to the service host";
  restore_point_hook_ = [failure] { throw std::runtime_error(failure); };
  struct Case {
    std::shared_ptr<views::SwitchPage> (*make)(views::ViewContext&);
    bool card_stays;
  };
  for (const Case& c :
       {Case{views::make_quick_optimize_page, false}, Case{views::make_debloat_page, true}}) {
    auto& page = build(c.make(ctx()));
    sleeper_.close();
    const int pauses = sleeper_.sleeps();
    apply_and_confirm(page);
    ASSERT_TRUE(test_support::process_events_until([&] { return !state_.is_busy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(text_of("progress_percent"), "Error");
    EXPECT_EQ(text_of("progress_status").toStdString(), "Failed: " + failure.substr(0, 40));
    sleeper_.open();
    ASSERT_TRUE(wait_for_runs(page));
    EXPECT_EQ(card()->isVisible(), c.card_stays);
    EXPECT_EQ(sleeper_.sleeps() - pauses, c.card_stays ? 0 : 1);
    if (c.card_stays) {
      EXPECT_EQ(page.view()->findChild<QProgressBar*>("progress_bar")->value(), 0);
    }
    EXPECT_EQ(markers_, 0);
  }
}

TEST_F(ApplyRunTest, StandardUserAcceptsBothPromptsAndTheRowFollowsTheRegistry) {
  auto& page = quick();
  sync_now();
  ASSERT_FALSE(switch_of("quick_network_throttling")->isChecked());
  machine_->set_prompt({sim::PromptAnswer::accept});

  click(switch_of("quick_network_throttling"));
  apply_and_confirm(page);
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_EQ(machine_->prompts_shown(), 2) << "the restore point's, then the batch's";
  EXPECT_EQ(machine_->restore_points().size(), 1u);
  EXPECT_EQ(throttling_index(), 0xFFFFFFFFu);
  EXPECT_EQ(text_of("progress_status"), "Complete! Applied 1 | Errors 0");
  EXPECT_EQ(markers_, 1);
  EXPECT_TRUE(switch_of("quick_network_throttling")->isChecked());
  EXPECT_EQ(state_.cache_quick->at("quick_network_throttling"), true);

  click(switch_of("quick_network_throttling"));
  apply_and_confirm(page);
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_EQ(throttling_index(), 10u);
  EXPECT_FALSE(switch_of("quick_network_throttling")->isChecked());
}

TEST_F(ApplyRunTest, DeclinedPromptShowsTheErrorAndTheRowReadsTheLiveState) {
  auto& page = quick();
  sync_now();
  machine_->set_prompt({sim::PromptAnswer::decline});
  const auto before = throttling_index();

  click(switch_of("quick_network_throttling"));
  sleeper_.close();
  apply_and_confirm(page);
  ASSERT_TRUE(until_paused(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(text_of("progress_status"), "Complete! Applied 1 | Errors 1");
  EXPECT_EQ(text_of("progress_errors").toStdString(),
            "• " + std::string(optimizers::kAdminPrivilegesError));
  EXPECT_TRUE(page.view()->findChild<QLabel*>("progress_errors")->isVisible());

  sleeper_.open();
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_EQ(throttling_index(), before);
  EXPECT_FALSE(switch_of("quick_network_throttling")->isChecked());
  EXPECT_EQ(markers_, 1) << "a run with errors marks the optimisation too";
}

}  // namespace

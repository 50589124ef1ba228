#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/page_builder.h"
#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "translations/translations.h"
#include "utils/json_io.h"
#include "views/timer_resolution_view.h"

namespace {

constexpr const char* kKernelKey = R"(SYSTEM\CurrentControlSet\Control\Session Manager\kernel)";

class NoTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override { return true; }
};

// The page with the Timer Resolution screen on a simulated PC, past the disclaimer.
class TimerViewTest : public test_support::QtTest {
 protected:
  void start(const std::string& settings = R"({"language": "en", "disclaimer_accepted": true})") {
    std::ofstream(sandbox_.path() / "app_settings.json") << settings;
    builder_ = std::make_unique<app::PageBuilder>(app::AppEnvironment{
        .windows = *machine_,
        .process_tree = tree_,
        .data_dir = sandbox_.path(),
        .assets_dir = sandbox_.path(),
        .builders = {{"timer_resolution", [this](views::ViewContext& context) {
                        return views::build_timer_resolution_view(context, machine_->sleeper());
                      }}}});
    builder_->main();
    builder_->switcher().show_view("timer_resolution");
    ASSERT_TRUE(
        test_support::process_events_until([this] { return text("timer_current_value") != "--"; }));
  }

  template <class T = QLabel>
  T* widget(const char* name) {
    return builder_->page().findChild<T*>(QString::fromLatin1(name));
  }
  std::string text(const char* name) { return widget(name)->text().toStdString(); }
  bool shows_color(const char* name, const char* rgba) {
    return widget(name)->styleSheet().contains(QString::fromLatin1(rgba));
  }

  // Clicks a button and waits until its action has released the busy flag.
  void click(const char* button) {
    QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton);
    ASSERT_TRUE(builder_->state().is_busy());
    ASSERT_TRUE(test_support::process_events_until([this] { return !builder_->state().is_busy(); },
                                                   std::chrono::seconds(20)));
    QCoreApplication::processEvents();
  }

  nlohmann::ordered_json settings() {
    return utils::read_json_file(sandbox_.path() / "app_settings.json").value;
  }
  std::optional<std::uint32_t> own_request() {
    return machine_->timer_state().request_of(sim::kOwnPid);
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
  NoTree tree_;
  std::unique_ptr<app::PageBuilder> builder_;
};

TEST_F(TimerViewTest, ShowingTheScreenReadsTheRangeAndTheCurrentResolution) {
  start();
  EXPECT_EQ(text("timer_current_value"), "15.62");
  EXPECT_TRUE(shows_color("timer_current_value", "rgba(106, 106, 126, 255)"));  // text_muted
  EXPECT_EQ(text("timer_target_value"), "0.500");
  EXPECT_EQ(widget<QSlider>("timer_slider")->maximum(), 50);
  EXPECT_EQ(text("timer_status"), "Ready");
}

TEST_F(TimerViewTest, ApplyAsksSavesAndTellsWhetherWindowsNeedsARestart) {
  machine_->set_admin(true);
  start();
  click("timer_apply");
  EXPECT_EQ(text("timer_status"), "Resolution applied! Restart required for Sleep fix");
  EXPECT_EQ(text("timer_current_value"), "0.50");
  EXPECT_EQ(own_request(), 5000u);
  EXPECT_EQ(settings().value("timer_resolution_applied", false), true);
  EXPECT_EQ(settings().value("timer_resolution_value", 0.0), 0.5);

  click("timer_apply");
  EXPECT_EQ(text("timer_status"), "Applied successfully!");
  EXPECT_TRUE(shows_color("timer_status", "rgba(0, 255, 136, 255)"));
}

TEST_F(TimerViewTest, DeclinedPromptDuringApplyIsNoRestartNote) {
  machine_->set_prompt({sim::PromptAnswer::decline});
  start();
  click("timer_apply");
  EXPECT_EQ(text("timer_status"), "Partial: registry key failed");
  EXPECT_EQ(own_request(), 5000u);
}

TEST_F(TimerViewTest, ResetReachesTheDefaultWhileTheEnginesToolMonitors) {
  machine_->set_admin(true);
  start(R"({"language": "en", "disclaimer_accepted": true, "timer_resolution_applied": true,
            "timer_resolution_value": 0.5})");
  ASSERT_TRUE(test_support::process_events_until([this] { return own_request() == 5000u; }));
  utils::TimerResolution engine_tool(*machine_);
  ASSERT_TRUE(engine_tool.set_timer_resolution(0.5));
  click("timer_reset");
  EXPECT_EQ(text("timer_status"), "Reset complete");
  EXPECT_EQ(text("timer_current_value"), "15.60");
  EXPECT_FALSE(engine_tool.monitoring_active());
  EXPECT_FALSE(settings().contains("timer_resolution_applied"));
  EXPECT_FALSE(settings().contains("timer_resolution_value"));
}

TEST_F(TimerViewTest, MeasureShowsTheResolutionAndTheSleepInPlaceOfTheStatus) {
  start();
  ASSERT_TRUE(builder_->get_timer_resolver()->set_timer_resolution(0.5, false));
  click("timer_measure");
  EXPECT_FALSE(widget("timer_status")->isVisibleTo(widget<QWidget>("timer_resolution_view")));
  EXPECT_EQ(text("timer_measured_resolution"), "0.50ms");
  EXPECT_EQ(text("timer_measured_sleep"), "1.00ms");
  EXPECT_EQ(text("timer_status_detail"), "Optimized! Both values are correct");
}

TEST_F(TimerViewTest, AutoDetectMovesTheTargetToTheBestWithoutSaving) {
  start();
  click("timer_autodetect");
  EXPECT_EQ(text("timer_status"), "Best: 0.5ms");
  EXPECT_EQ(text("timer_status_detail"),
            "0.5ms\u21921.0 | 0.667ms\u21921.3 | 0.75ms\u21921.5 | 1.0ms\u21921.0");
  EXPECT_EQ(text("timer_target_value"), "0.500");
  EXPECT_FALSE(settings().contains("timer_resolution_applied"));
}

TEST_F(TimerViewTest, LanguageChangeRetextsOnlyTheReadyStatus) {
  start();
  auto* view = builder_->switcher().find("timer_resolution");
  view->rebuild("de");
  QCoreApplication::processEvents();
  EXPECT_EQ(text("timer_status"), translations::get_text("timer_status_ready", "de"));
  EXPECT_EQ(widget<QPushButton>("timer_apply")->text().toStdString(),
            translations::get_text("timer_btn_apply", "de"));
  machine_->set_admin(true);
  click("timer_apply");
  view->rebuild("ja");
  QCoreApplication::processEvents();
  EXPECT_EQ(text("timer_status"), "Resolution applied! Restart required for Sleep fix");
}

TEST_F(TimerViewTest, ControllerStepsTheSliderOnlyWhileItHasTheFocus) {
  start();
  auto* view = builder_->switcher().find("timer_resolution");
  const auto& adjust = std::any_cast<const std::function<void(const std::string&)>&>(
      view->nav.callbacks.at("adjust_slider"));
  builder_->state().focus_area = "buttons";
  adjust("right");
  EXPECT_EQ(text("timer_target_value"), "0.500");
  builder_->state().focus_area = "slider";
  adjust("left");
  EXPECT_EQ(text("timer_target_value"), "0.500");
  adjust("right");
  EXPECT_EQ(text("timer_target_value"), "0.510");
}

TEST_F(TimerViewTest, OnAOneMillisecondSystemTheSliderOffersOnlyWhatCanBeHad) {
  machine_->timer_state().set_range(sim::kWineFinestTimer, sim::kCoarsestTimer);
  start();
  EXPECT_FALSE(widget<QSlider>("timer_slider")->isEnabled());
  EXPECT_EQ(text("timer_target_value"), "1.000");
}

TEST_F(TimerViewTest, StartUpReappliesTheSavedResolution) {
  start(R"({"language": "en", "disclaimer_accepted": true, "timer_resolution_applied": true,
            "timer_resolution_value": 0.75})");
  EXPECT_TRUE(test_support::process_events_until([this] { return own_request() == 7500u; }));
  EXPECT_TRUE(builder_->get_timer_resolver()->monitoring_active());
  EXPECT_FALSE(machine_->raw_registry()
                   .read(platform::Hive::local_machine, kKernelKey, "GlobalTimerResolutionRequests")
                   .ok());
}

}  // namespace

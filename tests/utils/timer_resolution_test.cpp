#include "utils/timer_resolution.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "test_support/stepped_wait.h"
#include "utils/registry.h"
#include "utils/timer_startup.h"

namespace utils {
namespace {

using platform::Hive;

constexpr const char* kKernelKey = R"(SYSTEM\CurrentControlSet\Control\Session Manager\kernel)";
constexpr const char* kGlobalValue = "GlobalTimerResolutionRequests";

class TimerResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = sim::Machine::fresh({.sandbox = sandbox_.path(), .admin = true});
  }

  std::unique_ptr<TimerResolution> make_tool() {
    return std::make_unique<TimerResolution>(*machine_, wait_);
  }

  [[nodiscard]] std::optional<std::uint32_t> own_request() const {
    return machine_->timer_state().request_of(sim::kOwnPid);
  }

  std::optional<platform::RegValue> global_value() {
    return read_registry(machine_->raw_registry(), Hive::local_machine, kKernelKey, kGlobalValue);
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
  std::shared_ptr<test_support::SteppedWait> wait_ = std::make_shared<test_support::SteppedWait>();
  test_support::LogCapture log_{"timer_resolution"};
};

TEST(TimerUnitsTest, MillisecondsBecomeTruncatedHundredNanosecondUnits) {
  const struct {
    double ms;
    std::uint32_t units;
  } cases[] = {{0.5, 5000}, {0.667, 6670}, {0.57, 5699}, {1.0, 10000}, {15.625, 156250}};
  for (const auto& c : cases) EXPECT_EQ(units_of(c.ms), c.units) << c.ms;
  EXPECT_EQ(ms_of(156250), 15.625);
}

TEST_F(TimerResolutionTest, RequestReadAndRestoreOnTheProcessesTimer) {
  auto tool = make_tool();
  const ResolutionRange range = tool->get_resolution_range();
  EXPECT_TRUE(range.success);
  EXPECT_EQ(range.min_ms, 0.5);
  EXPECT_EQ(range.max_ms, 15.625);
  EXPECT_EQ(range.min_raw, 5000u);
  EXPECT_EQ(range.max_raw, 156250u);
  // 15.625 ms is read with two decimals, the exact half going to the even digit.
  EXPECT_EQ(tool->get_current_resolution(), 15.62);

  ASSERT_TRUE(tool->set_timer_resolution(0.57, false));
  EXPECT_EQ(own_request(), 5699u);
  EXPECT_EQ(tool->get_current_resolution(), 0.57);
  EXPECT_FALSE(tool->monitoring_active());
  EXPECT_TRUE(log_.has("Setting timer resolution to 0.57ms"));
  EXPECT_TRUE(log_.has("Initial timer resolution: 15.62ms"));

  EXPECT_TRUE(tool->restore_timer_resolution());
  EXPECT_EQ(own_request(), 156000u);
  EXPECT_EQ(tool->get_current_resolution(), 15.6);
}

TEST_F(TimerResolutionTest, WithoutNtdllEveryOperationAnswersItsFallback) {
  machine_->timer_state().set_available(false);
  auto tool = make_tool();
  EXPECT_FALSE(tool->set_timer_resolution(0.5));
  EXPECT_FALSE(tool->monitoring_active());
  EXPECT_EQ(tool->get_current_resolution(), 15.6);
  const ResolutionRange range = tool->get_resolution_range();
  EXPECT_FALSE(range.success);
  EXPECT_EQ(range.min_ms, 0.5);
  EXPECT_EQ(range.max_ms, 15.625);
  EXPECT_EQ(range.current_ms, 15.6);
  EXPECT_FALSE(tool->restore_timer_resolution());
}

TEST_F(TimerResolutionTest, MonitorCorrectsADriftInVirtualTimeAndKeepsItsTarget) {
  auto tool = make_tool();
  ASSERT_TRUE(tool->set_timer_resolution(0.5));
  ASSERT_TRUE(tool->monitoring_active());
  wait_->await_waits(1);  // the first check came at once and found no drift

  machine_->timer_state().drop_requests();  // Windows let go of the request
  wait_->pass_one();
  wait_->await_waits(2);
  EXPECT_TRUE(log_.has("Timer resolution drifted to 15.62ms, correcting..."));
  EXPECT_EQ(own_request(), 5000u);
  EXPECT_TRUE(tool->monitoring_active());
  EXPECT_EQ(tool->target_resolution(), 0.5);
  EXPECT_EQ(wait_->elapsed(), std::chrono::seconds(5));
}

TEST_F(TimerResolutionTest, DriftIsMeasuredInWholeUnits) {
  // 0.7 + 0.1 is 0.7999999999999999 in doubles; a reading of 0.8 ms is no drift.
  auto monitoring = make_tool();
  ASSERT_TRUE(monitoring->set_timer_resolution(0.7));
  wait_->await_waits(1);
  auto other = std::make_unique<TimerResolution>(*machine_);
  ASSERT_TRUE(other->set_timer_resolution(0.8, false));
  wait_->pass_one();
  wait_->await_waits(2);
  EXPECT_EQ(own_request(), 8000u);

  ASSERT_TRUE(other->set_timer_resolution(0.81, false));
  wait_->pass_one();
  wait_->await_waits(3);
  EXPECT_EQ(own_request(), 7000u);
}

TEST_F(TimerResolutionTest, TargetFinerThanTheSystemOffersIsClampedAndNotCorrectedForEver) {
  machine_->timer_state().set_range(sim::kWineFinestTimer, sim::kCoarsestTimer);
  auto tool = make_tool();
  ASSERT_TRUE(tool->set_timer_resolution(0.5));
  EXPECT_EQ(tool->target_resolution(), 1.0);
  EXPECT_TRUE(log_.has(
      "Target 0.5ms lies outside this system's timer range 1.0ms - 15.625ms; keeping 1.0ms"));
  for (int round = 2; round <= 4; ++round) {
    wait_->pass_one();
    wait_->await_waits(round);
  }
  for (const auto& line : log_.lines()) EXPECT_EQ(line.find("drifted"), std::string::npos);
}

TEST_F(TimerResolutionTest, RequestWithoutMonitoringEndsARunningMonitor) {
  auto tool = make_tool();
  ASSERT_TRUE(tool->set_timer_resolution(0.5));
  ASSERT_TRUE(tool->set_timer_resolution(1.0, false));
  EXPECT_FALSE(tool->monitoring_active());
  ASSERT_TRUE(tool->set_timer_resolution(0.5));
  machine_->timer_state().set_available(false);
  EXPECT_FALSE(tool->set_timer_resolution(0.75));  // a failed request leaves it stopped too
  EXPECT_FALSE(tool->monitoring_active());
}

TEST_F(TimerResolutionTest, StartAndStopFromTwoThreadsLeaveOneMonitorAtMost) {
  auto tool = make_tool();
  const auto churn = [&tool](bool start_first) {
    for (int i = 0; i < 200; ++i) {
      if (start_first) tool->start_monitoring();
      tool->stop_monitoring();
      if (!start_first) tool->start_monitoring();
    }
  };
  std::thread first(churn, true);
  std::thread second(churn, false);
  first.join();
  second.join();
  tool->start_monitoring();
  EXPECT_TRUE(tool->monitoring_active());
  tool.reset();  // joins the monitor
}

TEST_F(TimerResolutionTest, ResetReachesDefaultWhileAnotherToolOfTheProcessMonitors) {
  auto engine_tool = make_tool();
  ASSERT_TRUE(engine_tool->set_timer_resolution(0.5));
  wait_->await_waits(1);
  auto screen_tool = std::make_unique<TimerResolution>(*machine_);
  const auto [ok, message] = screen_tool->remove_persistence();
  EXPECT_TRUE(ok) << message;
  EXPECT_FALSE(engine_tool->monitoring_active());
  EXPECT_EQ(screen_tool->get_current_resolution(), 15.6);
}

TEST_F(TimerResolutionTest, RegistryValueIsSetVerifiedAndDeletedOnlyWhenItReadsOne) {
  auto tool = make_tool();
  ASSERT_EQ(machine_->raw_registry().write(Hive::local_machine, kKernelKey, kGlobalValue,
                                           platform::RegValue::dword(0)),
            platform::RegStatus::ok);
  EXPECT_FALSE(tool->has_global_timer_resolution_requests());
  EXPECT_TRUE(tool->_delete_global_timer_resolution_registry());
  EXPECT_TRUE(
      log_.has("GlobalTimerResolutionRequests registry key does not exist, nothing to delete"));
  EXPECT_EQ(global_value(), platform::RegValue::dword(0));

  EXPECT_TRUE(tool->_set_global_timer_resolution_registry());
  EXPECT_TRUE(log_.has("GlobalTimerResolutionRequests registry key set to 1 (verified)"));
  EXPECT_TRUE(tool->_delete_global_timer_resolution_registry());
  EXPECT_FALSE(global_value());
}

TEST_F(TimerResolutionTest, StandardUserSetsTheValueThroughAnElevatedRegWhenThePromptIsAccepted) {
  machine_->set_admin(false);
  machine_->set_prompt({sim::PromptAnswer::accept});
  auto tool = make_tool();
  EXPECT_TRUE(tool->set_timer_resolution(0.5, false, true));
  EXPECT_TRUE(log_.has("GlobalTimerResolutionRequests set to 1 via UAC elevation (verified)"));
  EXPECT_EQ(global_value(), platform::RegValue::dword(1));
  EXPECT_EQ(machine_->prompts_shown(), 1);
  EXPECT_TRUE(tool->_delete_global_timer_resolution_registry());
  EXPECT_TRUE(log_.has("GlobalTimerResolutionRequests deleted via UAC elevation"));
}

TEST_F(TimerResolutionTest, DeclinedPromptFailsOnlyTheRegistryStep) {
  machine_->set_admin(false);
  machine_->set_prompt({sim::PromptAnswer::decline});
  auto tool = make_tool();
  EXPECT_TRUE(tool->set_timer_resolution(0.5, false, true));
  EXPECT_TRUE(log_.has("UAC elevation failed or was cancelled by user"));
  EXPECT_FALSE(global_value());
  EXPECT_EQ(own_request(), 5000u);
}

TEST_F(TimerResolutionTest, StartUpReappliesTheSavedValueOrHalfAMillisecond) {
  const struct {
    nlohmann::ordered_json settings;
    std::optional<std::uint32_t> request;
  } cases[] = {
      {{{"timer_resolution_applied", true}, {"timer_resolution_value", 0.75}}, 7500},
      {{{"timer_resolution_applied", true}}, 5000},
      {{{"timer_resolution_applied", false}, {"timer_resolution_value", 0.75}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    machine_->timer_state().drop_requests();
    const SettingsStore settings(sandbox_.path() / "app_settings.json", c.settings);
    auto tool = make_tool();
    delayed_startup_tasks(
        settings, [&tool] { return tool.get(); }, machine_->sleeper());
    EXPECT_EQ(own_request(), c.request);
    EXPECT_EQ(tool->monitoring_active(), c.request.has_value());
    EXPECT_FALSE(global_value());
  }
}

}  // namespace
}  // namespace utils

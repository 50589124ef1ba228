/*
 * Exercises how sleep precision is measured, graded and used to choose a timer resolution, all
 * against a simulated machine. The fixture puts an overlay in front of that machine and builds the
 * tool on the overlay, so a test can swap the timer or the PowerShell answers while the tool stays
 * the same. Requests made through the tool end up in the machine's timer state, where the tests
 * read them back. Measurements run in this process first and go to PowerShell when that fails,
 * which the tests force with a timer whose counter reads zero.
 */
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "test_support/stepped_wait.h"
#include "test_support/windows_overlay.h"
#include "utils/timer_resolution.h"

namespace utils {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* kKernelKey = R"(SYSTEM\CurrentControlSet\Control\Session Manager\kernel)";

// The machine's timer with a performance counter that cannot be read: the in-process
// measurement fails.
class NoCounterTimer final : public platform::Timer {
 public:
  // Keeps only a reference, so the wrapped timer must outlive this object; here it belongs to the
  // machine.
  explicit NoCounterTimer(platform::Timer& inner) : inner_(inner) {}
  std::optional<platform::TimerQuery> query_timer_resolution() override {
    return inner_.query_timer_resolution();
  }
  std::optional<platform::TimerSet> set_timer_resolution(std::uint32_t desired, bool set) override {
    return inner_.set_timer_resolution(desired, set);
  }
  void sleep_ms(std::uint32_t ms) override { inner_.sleep_ms(ms); }
  std::int64_t performance_counter() override { return 0; }
  // A frequency of zero leaves nothing to convert ticks into milliseconds with. Requests and
  // sleeps still reach the inner timer, so a resolution set while this wrapper is in use really
  // takes effect on the machine.
  std::int64_t performance_frequency() override { return 0; }
  std::unique_ptr<platform::PriorityBoost> boost_thread_priority() override {
    return inner_.boost_thread_priority();
  }

 private:
  platform::Timer& inner_;
};

class SleepPrecisionTest : public ::testing::Test {
 protected:
  // The order matters: the overlay and the counterless timer are built on the machine, and the
  // tool on the overlay and the stepped wait.
  void SetUp() override {
    machine_ = sim::Machine::fresh({.sandbox = sandbox_.path(), .admin = true});
    overlay_ = std::make_unique<test_support::WindowsOverlay>(*machine_);
    no_counter_ = std::make_unique<NoCounterTimer>(machine_->timer());
    tool_ = std::make_unique<TimerResolution>(*overlay_, wait_);
  }

  // PowerShell answers every run with `out`.
  void powershell_prints(std::string out) {
    overlay_->on_run(
        [out](const std::vector<std::string>& args) -> std::optional<platform::RunOutcome> {
          // Only commands whose first argument is powershell get the canned answer; an empty
          // argument list is checked first because args[0] would otherwise be read out of bounds.
          if (args.empty() || args[0] != "powershell") return std::nullopt;
          return platform::RunOutcome{platform::CommandOutput{0, out, ""}};
        });
  }
  // The overlay gets a raw pointer while no_counter_ keeps ownership. Nothing switches back, so
  // the change holds for the rest of the test.
  void measure_in_powershell_only() { overlay_->set_timer(no_counter_.get()); }

  // Members are destroyed in reverse order, so the tool goes before the overlay, the overlay
  // before the machine, and the machine before the sandbox it was created in.
  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<test_support::WindowsOverlay> overlay_;
  std::shared_ptr<test_support::SteppedWait> wait_ = std::make_shared<test_support::SteppedWait>();
  std::unique_ptr<NoCounterTimer> no_counter_;
  std::unique_ptr<TimerResolution> tool_;
  test_support::LogCapture log_{"timer_resolution"};
};

TEST(SleepGradeTest, DeltaDecidesTheGrade) {
  const struct {
    double delta;
    const char* quality;
    // The upper limits belong to the better grade: 0.5 is still Excellent and 0.501 is Good, 2.0
    // is Fair and 2.01 is Poor. A negative delta, a sleep shorter than asked, also counts as
    // Excellent.
    const char* color;
  } cases[] = {{-0.2, "Excellent", "success"}, {0.5, "Excellent", "success"},
               {0.501, "Good", "accent"},      {1.0, "Good", "accent"},
               {2.0, "Fair", "warning"},       {2.01, "Poor", "error"}};
  for (const auto& c : cases) {
    EXPECT_EQ(grade_sleep_delta(c.delta),
              std::make_pair(std::string(c.quality), std::string(c.color)))
        << c.delta;
  }
}

TEST_F(SleepPrecisionTest, InProcessMeasurementSeesThisProcesssRequest) {
  SleepPrecisionResult coarse = tool_->measure_sleep_precision(7, 1.0);
  ASSERT_TRUE(coarse.success) << coarse.error;
  // With no request in force, a 1 ms sleep lasts one whole default tick of 15.625 ms. That is
  // 14.625 ms over the target, far beyond the 2.0 limit of Fair.
  EXPECT_EQ(coarse.average_ms, 15.625);
  EXPECT_EQ(coarse.quality, "Poor");

  ASSERT_TRUE(tool_->set_timer_resolution(0.5, false));
  const SleepPrecisionResult fine = tool_->measure_sleep_precision(7, 1.0);
  ASSERT_TRUE(fine.success) << fine.error;
  EXPECT_EQ(fine.iterations, 7);
  EXPECT_EQ(fine.average_ms, 1.0);
  EXPECT_EQ(fine.min_ms, 1.0);
  EXPECT_EQ(fine.max_ms, 1.0);
  EXPECT_EQ(fine.delta_ms, 0.0);
  EXPECT_EQ(fine.quality, "Excellent");
  EXPECT_EQ(fine.quality_color, "success");
  EXPECT_EQ(fine.current_resolution, 0.5);
}

TEST_F(SleepPrecisionTest, PowerShellChildSeesTheRequestOnlyWithTheGlobalValue) {
  ASSERT_TRUE(tool_->set_timer_resolution(0.5, false));
  // Three extra samples are taken and thrown away: 5 wanted means 8 measured, as the log line
  // below confirms. The child is another process, so without the global value it still sees the
  // 15.625 ms tick.
  const SleepSamples apart = tool_->_measure_with_powershell(5, 1);
  ASSERT_TRUE(apart.ok()) << apart.error;
  EXPECT_THAT(apart.samples, ElementsAreArray(std::vector<double>(5, 15.625)));
  EXPECT_TRUE(log_.has("PowerShell measured 8 samples, using 5 (discarded first 3)"));

  ASSERT_EQ(
      machine_->raw_registry().write(platform::Hive::local_machine, kKernelKey,
                                     "GlobalTimerResolutionRequests", platform::RegValue::dword(1)),
      platform::RegStatus::ok);
  // The request itself has not changed since the first measurement; only the registry value was
  // added, and the child now sleeps 1.0 ms.
  const SleepSamples shared = tool_->_measure_with_powershell(5, 1);
  EXPECT_THAT(shared.samples, ElementsAreArray(std::vector<double>(5, 1.0)));
}

TEST_F(SleepPrecisionTest, PowerShellFiguresReadWithADecimalCommaAndOutOfRangeOnesSkipped) {
  // 1, 2 and 3 are used up as the three discarded samples, 0 and 150 are out of range, and "none"
  // and the blank line are not numbers, which leaves 1.0523 alone.
  powershell_prints("1,0000\r\n2,0000\r\n3,0000\r\n0,0000\r\n150,0000\r\nnone\r\n1,0523\r\n\r\n");
  const SleepSamples samples = tool_->_measure_with_powershell(7, 1);
  EXPECT_THAT(samples.samples, ElementsAre(1.0523));

  // With just two figures nothing is discarded, since dropping three would leave no sample at all.
  powershell_prints("1,5\r\n2,5\r\n");
  EXPECT_THAT(tool_->_measure_with_powershell(7, 1).samples, ElementsAre(1.5, 2.5));

  powershell_prints("0,0000\r\n");
  EXPECT_EQ(tool_->_measure_with_powershell(7, 1).error,
            "PowerShell measurement failed: No measurements parsed from PowerShell output: "
            "0,0000\r\n");
}

TEST_F(SleepPrecisionTest, PowerShellIsTheFallbackOfTheInProcessMeasurement) {
  measure_in_powershell_only();
  // The three nines are the discarded samples; (1.2 + 1.4) / 2 = 1.3, which is 0.3 over the target
  // and so Excellent.
  powershell_prints("9\r\n9\r\n9\r\n1,2\r\n1,4\r\n");
  const SleepPrecisionResult result = tool_->measure_sleep_precision(2, 1.0);
  ASSERT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.average_ms, 1.3);
  EXPECT_EQ(result.quality, "Excellent");

  // Replaces the earlier handler and answers whatever command is run with a timeout and no output.
  // The timeout has its own message instead of the general "failed" one.
  overlay_->on_run([](const std::vector<std::string>&) -> std::optional<platform::RunOutcome> {
    return platform::RunOutcome{std::nullopt, platform::RunError::timed_out, "timed out"};
  });
  const SleepPrecisionResult failed = tool_->measure_sleep_precision(2, 1.0);
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.error, "PowerShell measurement timed out");
}

TEST_F(SleepPrecisionTest, AutomaticChoiceMeasuresEveryCandidateAndRestartsTheMonitorOnTheBest) {
  // Starts at 1.0 so that the later checks for 0.5 prove that the monitor was moved to the winner
  // and not merely left running.
  ASSERT_TRUE(tool_->set_timer_resolution(1.0));
  ASSERT_TRUE(tool_->monitoring_active());
  std::vector<std::pair<std::string, int>> progress;
  const ResolutionTestResult* best_record = nullptr;
  const AutoDetectResult result = tool_->auto_detect_best_resolution(
      [&](const std::string& status, int percent, double, const ResolutionTestResult* record) {
        progress.emplace_back(status, percent);
        // The pointer is only compared with null after the run, so the test does not depend on how
        // long the record lives.
        if (record) best_record = record;
      });
  ASSERT_TRUE(result.success) << result.error;
  // Sleep(1) lasts whole ticks: 0.5 and 1.0 ms give 1.0 ms, 0.667 ms 1.334, 0.75 ms 1.5; of
  // equal scores the earlier candidate wins.
  EXPECT_EQ(result.best_resolution, 0.5);
  EXPECT_EQ(result.best_sleep, 1.0);
  ASSERT_EQ(result.all_results.size(), 4u);
  const double sleeps[] = {1.0, 1.334, 1.5, 1.0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(result.all_results[i].avg_sleep, sleeps[i]);
    EXPECT_EQ(result.all_results[i].passes_completed, 3);
    // 60 samples over 3 passes make 20 for each pass.
    EXPECT_EQ(result.all_results[i].total_samples, 60);
  }
  // The resolution comes back as 0.67, while the sleep above is exactly two ticks of 0.667, that
  // is 1.334.
  EXPECT_EQ(result.all_results[1].actual_resolution, 0.67);
  // Four candidates in three passes give 12 calls, and the closing "Best" call makes 13. Call n of
  // the 12 reports n/12 in whole percent: the first gives 8, the sixth 50 and the twelfth 100.
  ASSERT_EQ(progress.size(), 13u);
  EXPECT_EQ(progress[0], std::make_pair(std::string("Pass 1/3: Testing 0.5ms..."), 8));
  EXPECT_EQ(progress[5], std::make_pair(std::string("Pass 2/3: Testing 0.667ms..."), 50));
  EXPECT_EQ(progress[11], std::make_pair(std::string("Pass 3/3: Testing 1.0ms..."), 100));
  EXPECT_EQ(progress[12], std::make_pair(std::string("Best: 0.5ms"), 100));
  EXPECT_NE(best_record, nullptr);
  EXPECT_TRUE(tool_->monitoring_active());
  EXPECT_EQ(tool_->target_resolution(), 0.5);
  // The machine counts in units of 100 ns, so 5000 is 0.5 ms.
  EXPECT_EQ(machine_->timer_state().request_of(sim::kOwnPid), 5000u);
}

TEST_F(SleepPrecisionTest, FailedAutomaticChoicePutsBackWhatWasInForce) {
  ASSERT_TRUE(tool_->set_timer_resolution(1.0));
  measure_in_powershell_only();
  // The in-process route has no counter and PowerShell supplies no figures, so no candidate
  // obtains a measurement.
  powershell_prints("");
  int calls = 0;
  bool best_reported = false;
  const AutoDetectResult result = tool_->auto_detect_best_resolution(
      [&](const std::string&, int, double, const ResolutionTestResult* record) {
        ++calls;
        best_reported = best_reported || record != nullptr;
      });
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, "No valid measurements obtained");
  // The 12 progress calls still come, 4 candidates by 3 passes, but the closing "Best" call does
  // not, and no call carries a record.
  EXPECT_EQ(calls, 12);
  EXPECT_FALSE(best_reported);
  // 10000 units are the 1.0 ms asked for before the run; the monitor must again be holding that
  // value, not the last candidate tried.
  EXPECT_EQ(machine_->timer_state().request_of(sim::kOwnPid), 10000u);
  EXPECT_TRUE(tool_->monitoring_active());
  EXPECT_EQ(tool_->target_resolution(), 1.0);
}

}  // namespace
}  // namespace utils

/*
 * Checks the functions that turn timer results into the texts and colour names of the timer
 * screen. They take plain values and return plain values, so tables of inputs and expected outputs
 * are enough, with no widget, clock or registry involved. Several rows sit right at a limit, where
 * a changed comparison or rounding would show.
 */
#include "views/timer_status.h"

#include <gtest/gtest.h>

namespace views {
namespace {

TEST(TimerStatusTest, ApplyOutcomeFollowsTheRegistryValueReadAfterTheRun) {
  // A flag that was already set needs no restart, a newly set one does, and one still unset means
  // a partial result. A failed apply is an error even with the flag set both times.
  const struct {
    bool applied, before, after;
    const char* status;
    const char* color;
  } cases[] = {
      {true, true, true, "Applied successfully!", "success"},
      {true, false, true, "Resolution applied! Restart required for Sleep fix", "warning"},
      // A refused prompt: a restart would change nothing.
      {true, false, false, "Partial: registry key failed", "warning"},
      {false, true, true, "Failed to apply", "error"},
  };
  for (const auto& c : cases) {
    const TimerStatus status = apply_status(c.applied, c.before, c.after);
    EXPECT_EQ(status.status, c.status);
    EXPECT_EQ(status.status_color, c.color);
  }
}

TEST(TimerStatusTest, MeasurementColoursAndDetailGoByTheFigures) {
  // 15.625 is exact in binary, so two decimals are a tie that goes to the even digit, 15.62. A
  // resolution of 1.0 is still good and 1.01 is not; a sleep of 10.0 is still "accent" and 10.01
  // is an error.
  const struct {
    double resolution, sleep;
    MeasureDisplay display;
    const char* detail;
  } cases[] = {
      {1.0, 1.02, {"1.00ms", "success", "1.02ms", "success"}, "Optimized! Both values are correct"},
      {15.625, 2.0, {"15.62ms", "warning", "2.00ms", "accent"}, "Min:1.50 Max:2.50ms"},
      {1.0, 10.0, {"1.00ms", "success", "10.00ms", "accent"}, "Min:1.50 Max:2.50ms"},
      {1.01,
       10.01,
       {"1.01ms", "warning", "10.01ms", "error"},
       "Persist fixes sleep to ~1ms and keeps it after reboot"},
  };
  for (const auto& c : cases) {
    utils::SleepPrecisionResult result{.success = true,
                                       .average_ms = c.sleep,
                                       .min_ms = 1.5,
                                       .max_ms = 2.5,
                                       .current_resolution = c.resolution};
    const TimerStatus status = measure_status(result);
    // The measurement is optional, so it must be present before the next line reads it.
    ASSERT_TRUE(status.measure) << c.sleep;
    EXPECT_EQ(*status.measure, c.display) << c.sleep;
    EXPECT_EQ(status.detail, c.detail) << c.sleep;
  }
  const TimerStatus failed = measure_status({.success = false, .error = std::string(70, 'x')});
  EXPECT_EQ(failed.status, "Test failed");
  // The message of 70 characters is cut to 60, with no dots added.
  EXPECT_EQ(failed.detail, std::string(60, 'x'));
  EXPECT_EQ(measure_status({.success = false}).detail, "Unknown error");
}

TEST(TimerStatusTest, AutoDetectListsEveryCandidateWithOneDecimal) {
  utils::AutoDetectResult result{.success = true, .best_resolution = 0.5};
  // Sleeps are rounded to one decimal: 1.02 gives 1.0 and 1.49 gives 1.5. As a double, 1.05 lies
  // just above the tie and gives 1.1. Resolutions keep their digits, so 0.667 is not shortened.
  for (const auto& [resolution, sleep] :
       {std::pair{0.5, 1.02}, {0.667, 1.05}, {0.75, 1.11}, {1.0, 1.49}}) {
    result.all_results.push_back({.resolution = resolution, .avg_sleep = sleep});
  }
  const TimerStatus status = auto_detect_status(result);
  EXPECT_EQ(status.status, "Best: 0.5ms");
  EXPECT_EQ(status.detail, "0.5ms\u21921.0 | 0.667ms\u21921.1 | 0.75ms\u21921.1 | 1.0ms\u21921.5");
}

TEST(TimerStatusTest, CurrentReadoutIsColouredByHowFineItIs) {
  EXPECT_EQ(current_readout(0.5).color, "success");
  EXPECT_EQ(current_readout(5.0).color, "warning");
  EXPECT_EQ(current_readout(15.6).text, "15.60");
  EXPECT_EQ(current_readout(15.6).color, "text_muted");
  // With no reading there is a fixed text in place of a number.
  EXPECT_EQ(current_readout(std::nullopt).text, "ERR");
}

}  // namespace
}  // namespace views

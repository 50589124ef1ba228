#include <gtest/gtest.h>

#include "platform/win32/machine.h"
#include "utils/timer_resolution.h"

namespace utils {
namespace {

// On the real backend (Wine here, whose finest resolution is 1 ms): the tool reads the range,
// its request succeeds, and a 0.5-ms target is held to what the system offers.
TEST(TimerResolutionWin32Test, RequestsThroughNtdllAndHoldsTheTargetToTheRange) {
  win32::Machine machine;
  TimerResolution tool(machine);
  const ResolutionRange range = tool.get_resolution_range();
  ASSERT_TRUE(range.success);
  EXPECT_EQ(range.max_ms, 15.625);
  ASSERT_TRUE(tool.set_timer_resolution(0.5));
  EXPECT_TRUE(tool.monitoring_active());
  EXPECT_EQ(tool.target_resolution(), std::max(0.5, range.min_ms));
  EXPECT_LE(tool.get_current_resolution(), range.min_ms + 0.01);
  const SleepPrecisionResult measured = tool.measure_sleep_precision(5, 1.0);
  ASSERT_TRUE(measured.success) << measured.error;
  EXPECT_GT(measured.average_ms, 0.5);
  EXPECT_TRUE(tool.restore_timer_resolution());
  EXPECT_FALSE(tool.monitoring_active());
}

}  // namespace
}  // namespace utils

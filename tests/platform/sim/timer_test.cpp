#include <gtest/gtest.h>

#include "platform/sim/state/timer_state.h"

namespace sim_test {
namespace {

using sim::TimerState;

TEST(SimTimerStateTest, FinestRequestOfAllProcessesRunsTheTimerAndEndsWithItsProcess) {
  TimerState timer;
  EXPECT_EQ(timer.query().current, sim::kCoarsestTimer);
  EXPECT_EQ(timer.request(100, 10000, true).current, 10000u);
  EXPECT_EQ(timer.request(200, 5000, true).current, 5000u);
  // A process has one request: asking again replaces it.
  EXPECT_EQ(timer.request(200, 20000, true).current, 10000u);
  timer.end_process(100);
  EXPECT_EQ(timer.query().current, 20000u);
  EXPECT_EQ(timer.request(200, 0, false).status, platform::STATUS_SUCCESS);
  EXPECT_EQ(timer.request(200, 0, false).status, platform::STATUS_TIMER_RESOLUTION_NOT_SET);
  EXPECT_EQ(timer.query().current, sim::kCoarsestTimer);
}

TEST(SimTimerStateTest, RequestsAreHeldToTheRangeAndSleepsFollowTheirOwnProcess) {
  TimerState timer;
  timer.set_range(sim::kWineFinestTimer, sim::kCoarsestTimer);
  EXPECT_EQ(timer.request(100, 5000, true).current, 10000u);
  using std::chrono::microseconds;
  EXPECT_EQ(timer.sleep_duration(100, 1, false), microseconds(1000));
  // Another process without a request of its own sleeps in whole coarse ticks, unless the
  // global value makes every process follow the system's timer.
  EXPECT_EQ(timer.sleep_duration(300, 1, false), microseconds(15625));
  EXPECT_EQ(timer.sleep_duration(300, 1, true), microseconds(1000));
  EXPECT_EQ(timer.sleep_duration(300, 16, false), microseconds(31250));
}

}  // namespace
}  // namespace sim_test

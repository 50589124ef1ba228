#include "platform/win32/timer.h"

#include <string>

#include <gtest/gtest.h>

namespace win32 {
namespace {

// Wine's ntdll answers both functions as a semi-stub: the query reports 15.625 ms coarsest and
// 1 ms finest and current, and a request succeeds without changing anything (the current
// resolution stays 1 ms); it keeps only whether this process holds a request. Windows answers
// the same shape with its own figures.
TEST(Win32TimerTest, QueryAndRequestAnswerFromNtdll) {
  Timer timer;
  const auto query = timer.query_timer_resolution();
  ASSERT_TRUE(query);
  EXPECT_EQ(query->status, platform::STATUS_SUCCESS);
  EXPECT_GT(query->finest, 0u);
  EXPECT_LE(query->finest, query->current);
  EXPECT_LE(query->current, query->coarsest);
  EXPECT_EQ(query->coarsest, 156250u);
  RecordProperty("coarsest", std::to_string(query->coarsest));
  RecordProperty("finest", std::to_string(query->finest));
  RecordProperty("current", std::to_string(query->current));

  const auto set = timer.set_timer_resolution(5000, true);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, platform::STATUS_SUCCESS);
  EXPECT_GE(set->current, query->finest);
  RecordProperty("granted_for_5000", std::to_string(set->current));
  EXPECT_EQ(timer.set_timer_resolution(0, false)->status, platform::STATUS_SUCCESS);
  // Withdrawing again: this process holds no request any more.
  EXPECT_EQ(timer.set_timer_resolution(0, false)->status,
            platform::STATUS_TIMER_RESOLUTION_NOT_SET);
}

TEST(Win32TimerTest, SleepIsTimedByThePerformanceCounter) {
  Timer timer;
  const std::int64_t frequency = timer.performance_frequency();
  ASSERT_GT(frequency, 0);
  const auto boost = timer.boost_thread_priority();
  EXPECT_NE(boost, nullptr);
  const std::int64_t start = timer.performance_counter();
  timer.sleep_ms(20);
  const double elapsed_ms =
      static_cast<double>(timer.performance_counter() - start) * 1000.0 / frequency;
  EXPECT_GE(elapsed_ms, 19.0);
}

}  // namespace
}  // namespace win32

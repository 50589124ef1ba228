#include "utils/app_state.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SetBusy, RefusesASecondTakerAndAlwaysClears) {
  utils::AppState state;
  EXPECT_TRUE(state.set_busy(false)) << "clearing a clear flag";
  EXPECT_TRUE(state.set_busy(true));
  EXPECT_FALSE(state.set_busy(true));
  EXPECT_TRUE(state.is_busy()) << "a refused take leaves the flag set";
  EXPECT_TRUE(state.set_busy(false));
  EXPECT_FALSE(state.is_busy());
}

// A one-shot barrier; std::latch hangs in the MinGW runtime's atomic waits.
class Gate {
 public:
  explicit Gate(int count) : left_(count) {}
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (--left_ == 0) {
      opened_.notify_all();
    } else {
      opened_.wait(lock, [this] { return left_ == 0; });
    }
  }

 private:
  std::mutex mutex_;  // guards left_
  std::condition_variable opened_;
  int left_;
};

TEST(SetBusy, ManyThreadsRacingHaveExactlyOneWinner) {
  constexpr int kThreads = 32;
  for (int round = 0; round < 20; ++round) {
    utils::AppState state;
    Gate start(kThreads);
    Gate tried(kThreads);
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        utils::BusyGuard busy(state);
        if (busy) ++winners;
        tried.arrive_and_wait();  // the winner holds the flag until everyone has tried
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_FALSE(state.is_busy());
  }
}

TEST(BusyGuard, ClearsTheFlagOnEveryWayOut) {
  utils::AppState state;
  try {
    utils::BusyGuard busy(state);
    ASSERT_TRUE(busy);
    throw std::runtime_error("action failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(state.is_busy());

  std::optional<utils::BusyGuard> moved;
  {
    utils::BusyGuard busy(state);
    moved.emplace(std::move(busy));
  }
  EXPECT_TRUE(state.is_busy()) << "the moved-from guard does not clear it";
  moved.reset();
  EXPECT_FALSE(state.is_busy());
}

TEST(BusyGuard, RefusedGuardLeavesTheHoldersFlag) {
  utils::AppState state;
  utils::BusyGuard first(state);
  {
    utils::BusyGuard second(state);
    EXPECT_FALSE(second);
  }
  EXPECT_TRUE(state.is_busy());
}

TEST(CacheFreshness, FreshBelowTheTtlOnly) {
  const double stored = 1'700'000'000;
  EXPECT_TRUE(utils::is_cache_fresh(stored, stored + 299.9));
  EXPECT_FALSE(utils::is_cache_fresh(stored, stored + 300));
  EXPECT_FALSE(utils::is_cache_fresh(0, stored)) << "time 0 means never stored or expired";
}

}  // namespace

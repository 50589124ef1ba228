#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include <gtest/gtest.h>

#include "utils/stoppable_wait.h"

namespace test_support {

// Waits of a periodic worker in test time: each wait blocks until the test lets one pass (its
// duration then counts as elapsed) or the worker is stopped.
class SteppedWait final : public utils::StoppableWait {
 public:
  bool wait(std::stop_token stop, std::chrono::nanoseconds duration) override {
    // Registered before the lock is taken: a stop already requested runs it at once.
    std::stop_callback wake(stop, [this] {
      std::lock_guard inner(lock_);
      changed_.notify_all();
    });
    std::unique_lock guard(lock_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(guard, [&] { return passes_ > 0 || stop.stop_requested(); });
    if (stop.stop_requested()) return false;
    --passes_;
    elapsed_ += duration;
    return true;
  }

  // Lets one waiting round end.
  void pass_one() {
    std::lock_guard guard(lock_);
    ++passes_;
    changed_.notify_all();
  }

  // Blocks until the worker has begun `count` waits in all; fails the test after 10 s.
  void await_waits(int count) {
    std::unique_lock guard(lock_);
    const bool reached =
        changed_.wait_for(guard, std::chrono::seconds(10), [&] { return waits_ >= count; });
    ASSERT_TRUE(reached) << "the worker began " << waits_ << " waits, not " << count;
  }

  [[nodiscard]] int waits() const {
    std::lock_guard guard(lock_);
    return waits_;
  }
  [[nodiscard]] std::chrono::nanoseconds elapsed() const {
    std::lock_guard guard(lock_);
    return elapsed_;
  }

 private:
  mutable std::mutex lock_;  // guards the counters below
  std::condition_variable_any changed_;
  int waits_ = 0;
  int passes_ = 0;
  std::chrono::nanoseconds elapsed_{0};
};

}  // namespace test_support

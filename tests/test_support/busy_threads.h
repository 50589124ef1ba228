#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace test_support {

// Keeps `threads` processors busy for `duration`, so that processor readings have something to
// show.
inline void keep_processors_busy(int threads, std::chrono::milliseconds duration) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
  for (int i = 0; i < threads; ++i) {
    spinners.emplace_back([&stop] {
      volatile std::uint64_t n = 0;
      while (!stop.load(std::memory_order_relaxed)) n = n + 1;
    });
  }
  std::this_thread::sleep_for(duration);
  stop = true;
  for (auto& spinner : spinners) spinner.join();
}

}  // namespace test_support

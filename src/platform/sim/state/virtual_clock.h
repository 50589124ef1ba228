#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace sim {

// Simulated time: sleeping advances it at once, so waits and time-outs cost no real time.
// Wall time starts at a fixed date so that runs are reproducible.
class VirtualClock final : public platform::Clock, public platform::Sleeper {
 public:
  [[nodiscard]] std::chrono::steady_clock::time_point now() override;
  [[nodiscard]] std::chrono::system_clock::time_point wall_now() override;
  void sleep_for(std::chrono::nanoseconds duration) override;
  void advance(std::chrono::nanoseconds duration);

  [[nodiscard]] static std::chrono::system_clock::time_point start_wall_time();

 private:
  std::atomic<std::int64_t> elapsed_ns_{0};
};

}  // namespace sim

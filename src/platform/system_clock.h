#pragma once

#include "platform/clock.h"

namespace platform {

// The real clocks and sleeps of the machine the program runs on.
class SystemClock final : public Clock, public Sleeper {
 public:
  [[nodiscard]] std::chrono::steady_clock::time_point now() override;
  [[nodiscard]] std::chrono::system_clock::time_point wall_now() override;
  void sleep_for(std::chrono::nanoseconds duration) override;
};

}  // namespace platform

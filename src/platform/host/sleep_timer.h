#pragma once

#include <cstdint>
#include <memory>

#include "platform/timer.h"

namespace host {

// The real sleeps and monotonic clock of the Linux the program runs on, so that a measurement
// of short sleeps measures this machine.
class SleepTimer final : public platform::SleepTimer {
 public:
  void sleep_ms(std::uint32_t ms) override;
  // CLOCK_MONOTONIC in nanoseconds.
  [[nodiscard]] std::int64_t performance_counter() override;
  [[nodiscard]] std::int64_t performance_frequency() override;
  // Real-time scheduling for the calling thread, or a lower nice value, where the user may
  // have them; without either the thread keeps its priority.
  [[nodiscard]] std::unique_ptr<platform::PriorityBoost> boost_thread_priority() override;
};

}  // namespace host

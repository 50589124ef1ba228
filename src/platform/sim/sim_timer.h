#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/sim/parts.h"
#include "platform/timer.h"

namespace sim {

// Whether HKLM's GlobalTimerResolutionRequests reads 1.
[[nodiscard]] bool global_timer_requests(RegistryStore& store);

// The timer functions as the program's own process calls them. Sleeps take the machine's time
// as the timer makes them last, or are the host's real sleeps when a host sleep timer is given.
class SimTimer final : public platform::Timer {
 public:
  SimTimer(Parts& parts, platform::SleepTimer* host) : parts_(parts), host_(host) {}

  [[nodiscard]] std::optional<platform::TimerQuery> query_timer_resolution() override;
  [[nodiscard]] std::optional<platform::TimerSet> set_timer_resolution(std::uint32_t desired,
                                                                       bool set) override;
  void sleep_ms(std::uint32_t ms) override;
  [[nodiscard]] std::int64_t performance_counter() override;
  [[nodiscard]] std::int64_t performance_frequency() override;
  [[nodiscard]] std::unique_ptr<platform::PriorityBoost> boost_thread_priority() override;

 private:
  Parts& parts_;
  platform::SleepTimer* host_;
};

}  // namespace sim

#pragma once

#include <chrono>
#include <stop_token>

namespace utils {

// A wait that a stop request ends at once: what a periodic worker sleeps on between rounds.
class StoppableWait {
 public:
  virtual ~StoppableWait() = default;
  // Waits `duration`; false when `stop` was requested before it passed.
  [[nodiscard]] virtual bool wait(std::stop_token stop, std::chrono::nanoseconds duration) = 0;
};

// Waits in real time.
class RealStoppableWait final : public StoppableWait {
 public:
  [[nodiscard]] bool wait(std::stop_token stop, std::chrono::nanoseconds duration) override;
};

}  // namespace utils

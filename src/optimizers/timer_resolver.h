#pragma once

#include <string>
#include <utility>

namespace optimizers {

// What the engine's timer steps ask of the timer-resolution tool.
class TimerResolver {
 public:
  virtual ~TimerResolver() = default;
  [[nodiscard]] virtual bool set_timer_resolution(double resolution_ms, bool enable_monitoring,
                                                  bool set_registry_key) = 0;
  // Success and its message; "registry key failed" in the message tells a partial success.
  [[nodiscard]] virtual std::pair<bool, std::string> install_with_persistence(
      double resolution_ms) = 0;
};

}  // namespace optimizers

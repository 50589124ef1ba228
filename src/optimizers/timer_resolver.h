#pragma once

namespace optimizers {

// What the engine's timer steps ask of the timer-resolution tool.
class TimerResolver {
 public:
  virtual ~TimerResolver() = default;
  [[nodiscard]] virtual bool set_timer_resolution(double resolution_ms, bool enable_monitoring,
                                                  bool set_registry_key) = 0;
};

}  // namespace optimizers

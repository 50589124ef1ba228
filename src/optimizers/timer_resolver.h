#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace optimizers {

// The HKLM value that lets one process's timer request hold for the whole system.
inline constexpr std::string_view kGlobalTimerKey =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\kernel)";
inline constexpr std::string_view kGlobalTimerValue = "GlobalTimerResolutionRequests";

// What the engine's timer steps ask of the timer-resolution tool.
class TimerResolver {
 public:
  virtual ~TimerResolver() = default;
  [[nodiscard]] virtual bool set_timer_resolution(double resolution_ms, bool enable_monitoring,
                                                  bool set_registry_key) = 0;
  // Success and its message; "registry key failed" in the message tells a partial success.
  // `set_registry_key`: also set kGlobalTimerValue, asking for elevation on its own when the
  // write is refused; callers that write the value themselves pass false.
  [[nodiscard]] virtual std::pair<bool, std::string> install_with_persistence(
      double resolution_ms, bool set_registry_key) = 0;
};

}  // namespace optimizers

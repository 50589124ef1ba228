#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/timer.h"

namespace win32 {

// ntdll's timer-resolution functions, looked up when the object is made, so that a Windows
// without them answers absent instead of failing to load; Sleep and the performance counter.
class Timer final : public platform::Timer {
 public:
  Timer();

  [[nodiscard]] std::optional<platform::TimerQuery> query_timer_resolution() override;
  [[nodiscard]] std::optional<platform::TimerSet> set_timer_resolution(std::uint32_t desired,
                                                                       bool set) override;
  void sleep_ms(std::uint32_t ms) override;
  [[nodiscard]] std::int64_t performance_counter() override;
  [[nodiscard]] std::int64_t performance_frequency() override;
  [[nodiscard]] std::unique_ptr<platform::PriorityBoost> boost_thread_priority() override;

 private:
  using QueryFunction = long(__stdcall*)(unsigned long*, unsigned long*, unsigned long*);
  using SetFunction = long(__stdcall*)(unsigned long, unsigned char, unsigned long*);

  QueryFunction query_ = nullptr;
  SetFunction set_ = nullptr;
};

}  // namespace win32

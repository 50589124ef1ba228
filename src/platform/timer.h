#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// NTSTATUS values of the timer functions.
inline constexpr std::int32_t STATUS_SUCCESS = 0;
inline constexpr std::int32_t STATUS_TIMER_RESOLUTION_NOT_SET =
    static_cast<std::int32_t>(0xC0000245);

// NtQueryTimerResolution's answer; resolutions in 100-ns units.
struct TimerQuery {
  std::int32_t status = STATUS_SUCCESS;
  std::uint32_t coarsest = 0;  // MaximumTime
  std::uint32_t finest = 0;    // MinimumTime
  std::uint32_t current = 0;   // CurrentTime

  bool operator==(const TimerQuery&) const = default;
};

// NtSetTimerResolution's answer: its status and the resolution now in force.
struct TimerSet {
  std::int32_t status = STATUS_SUCCESS;
  std::uint32_t current = 0;

  bool operator==(const TimerSet&) const = default;
};

// Ends a raised thread priority: the thread gets back the priority it had.
class PriorityBoost {
 public:
  virtual ~PriorityBoost() = default;
};

// Sleeps of the calling thread and the counter that times them.
class SleepTimer {
 public:
  virtual ~SleepTimer() = default;
  // Sleep(ms): the thread sleeps as the system's timer lets it.
  virtual void sleep_ms(std::uint32_t ms) = 0;
  // QueryPerformanceCounter and QueryPerformanceFrequency (counts per second).
  [[nodiscard]] virtual std::int64_t performance_counter() = 0;
  [[nodiscard]] virtual std::int64_t performance_frequency() = 0;
  // Raises the calling thread to time-critical priority, or as high as the system lets it,
  // until the answer ends.
  [[nodiscard]] virtual std::unique_ptr<PriorityBoost> boost_thread_priority() = 0;
};

// The system timer's resolution, asked for on behalf of the calling process (one request per
// process; the system runs at the finest request of all processes), and short sleeps.
class Timer : public SleepTimer {
 public:
  // Absent when the function cannot be had (no ntdll, or ntdll without it).
  [[nodiscard]] virtual std::optional<TimerQuery> query_timer_resolution() = 0;
  // `set` true makes `desired` this process's request, false withdraws it.
  [[nodiscard]] virtual std::optional<TimerSet> set_timer_resolution(std::uint32_t desired,
                                                                     bool set) = 0;
};

}  // namespace platform

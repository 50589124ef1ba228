#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/timer.h"

namespace sim {

// Resolutions in 100-ns units: what a stock PC offers, and the finest Wine offers.
inline constexpr std::uint32_t kCoarsestTimer = 156250;
inline constexpr std::uint32_t kFinestTimer = 5000;
inline constexpr std::uint32_t kWineFinestTimer = 10000;

// The system timer of the simulated PC: its range and one request per process. The timer runs
// at the finest request of all processes, never finer than the range allows. As since
// Windows 10 2004, a process's own sleeps follow its own request (the coarsest resolution
// without one); with GlobalTimerResolutionRequests they follow the system's timer again.
class TimerState {
 public:
  // Whether ntdll offers the timer functions; a test takes them away.
  void set_available(bool available);
  [[nodiscard]] bool available() const;
  void set_range(std::uint32_t finest, std::uint32_t coarsest);
  [[nodiscard]] platform::TimerQuery query() const;
  // NtSetTimerResolution on behalf of `pid`.
  [[nodiscard]] platform::TimerSet request(std::uint32_t pid, std::uint32_t desired, bool set);
  // The request of `pid` as granted; absent without one.
  [[nodiscard]] std::optional<std::uint32_t> request_of(std::uint32_t pid) const;
  // Withdraws every request, as Windows may after a resume from sleep; the timer drifts back.
  void drop_requests();
  // A process that ends takes its request with it.
  void end_process(std::uint32_t pid);
  // How long Sleep(ms) takes in `pid`: whole ticks of the resolution its sleeps follow, at
  // least one.
  [[nodiscard]] std::chrono::nanoseconds sleep_duration(std::uint32_t pid, std::uint32_t ms,
                                                        bool global_requests) const;

 private:
  [[nodiscard]] std::uint32_t current_locked() const;

  mutable std::mutex mutex_;  // guards the members below
  bool available_ = true;
  std::uint32_t finest_ = kFinestTimer;
  std::uint32_t coarsest_ = kCoarsestTimer;
  std::map<std::uint32_t, std::uint32_t> requests_;  // pid to granted resolution
};

}  // namespace sim

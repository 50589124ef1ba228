/*
 * Models the system timer as a range and a map of granted requests, one per process. request
 * clamps and stores what a process asks for, and the resolution in force is worked out from the
 * map when needed. Public methods take the mutex themselves and share current_locked, which does
 * not.
 */
#include "platform/sim/state/timer_state.h"

#include <algorithm>

namespace sim {

void TimerState::set_available(bool available) {
  std::lock_guard guard(mutex_);
  available_ = available;
}

bool TimerState::available() const {
  std::lock_guard guard(mutex_);
  return available_;
}

// The bounds may come in either order. Existing grants are clamped for good: one of 5000 becomes
// 10000 under a finest of 10000 and stays so when the range widens again.
void TimerState::set_range(std::uint32_t finest, std::uint32_t coarsest) {
  std::lock_guard guard(mutex_);
  finest_ = std::min(finest, coarsest);
  coarsest_ = std::max(finest, coarsest);
  for (auto& [pid, granted] : requests_) granted = std::clamp(granted, finest_, coarsest_);
}

platform::TimerQuery TimerState::query() const {
  std::lock_guard guard(mutex_);
  return {platform::STATUS_SUCCESS, coarsest_, finest_, current_locked()};
}

platform::TimerSet TimerState::request(std::uint32_t pid, std::uint32_t desired, bool set) {
  std::lock_guard guard(mutex_);
  if (set) {
    // A new request replaces the process's earlier one; with the default range, 1000 is granted as
    // 5000.
    requests_[pid] = std::clamp(desired, finest_, coarsest_);
  } else if (requests_.erase(pid) == 0) {
    return {platform::STATUS_TIMER_RESOLUTION_NOT_SET, current_locked()};
  }
  return {platform::STATUS_SUCCESS, current_locked()};
}

std::optional<std::uint32_t> TimerState::request_of(std::uint32_t pid) const {
  std::lock_guard guard(mutex_);
  const auto it = requests_.find(pid);
  if (it == requests_.end()) return std::nullopt;
  return it->second;
}

void TimerState::drop_requests() {
  std::lock_guard guard(mutex_);
  requests_.clear();
}

void TimerState::end_process(std::uint32_t pid) {
  std::lock_guard guard(mutex_);
  requests_.erase(pid);
}

std::chrono::nanoseconds TimerState::sleep_duration(std::uint32_t pid, std::uint32_t ms,
                                                    bool global_requests) const {
  if (ms == 0) return std::chrono::nanoseconds(0);
  std::lock_guard guard(mutex_);
  std::uint32_t tick = coarsest_;
  if (global_requests) {
    tick = current_locked();
  } else if (const auto it = requests_.find(pid); it != requests_.end()) {
    tick = it->second;
  }
  const std::uint64_t wanted = std::uint64_t{ms} * 10'000;
  // Rounds up to whole ticks: 20 ms is 200000 units, which at a tick of 156250 takes 2 ticks, or
  // 31.25 ms.
  const std::uint64_t ticks = std::max<std::uint64_t>(1, (wanted + tick - 1) / tick);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(ticks * tick * 100));
}

// The caller must hold mutex_, since locking it again in the same thread is not allowed. Without
// requests the result is the coarsest resolution.
std::uint32_t TimerState::current_locked() const {
  std::uint32_t current = coarsest_;
  for (const auto& [pid, granted] : requests_) current = std::min(current, granted);
  return current;
}

}  // namespace sim

/*
 * Derives a steady and a wall clock from one count of elapsed nanoseconds, so both move by the
 * same amount. sleep_for returns at once after adding its duration to the count; after a sleep of
 * 90 s the wall clock has gone from 09:30:00 to 09:31:30.
 */
#include "platform/sim/state/virtual_clock.h"

namespace sim {
namespace {

// Far enough from the steady epoch that "now minus a few hours" is still a valid time.
constexpr std::chrono::hours kSteadyStart{24 * 365};

}  // namespace

std::chrono::steady_clock::time_point VirtualClock::now() {
  const std::chrono::nanoseconds elapsed{elapsed_ns_.load()};
  return std::chrono::steady_clock::time_point{} +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(kSteadyStart + elapsed);
}

std::chrono::system_clock::time_point VirtualClock::wall_now() {
  const std::chrono::nanoseconds elapsed{elapsed_ns_.load()};
  return start_wall_time() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed);
}

void VirtualClock::sleep_for(std::chrono::nanoseconds duration) { advance(duration); }

void VirtualClock::advance(std::chrono::nanoseconds duration) {
  // Zero and negative durations are ignored, so time cannot run backwards through this call.
  if (duration.count() > 0) elapsed_ns_.fetch_add(duration.count());
}

std::chrono::system_clock::time_point VirtualClock::start_wall_time() {
  using namespace std::chrono;
  return sys_days{year{2024} / November / 12} + hours{9} + minutes{30};
}

}  // namespace sim

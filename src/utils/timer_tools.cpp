/*
 * Keeps one process-wide list of timer and tool pairs, and stops or restarts monitors for the
 * tools that share a timer. The lock is held through the stop and start calls, so remove cannot
 * return while a listed tool is in use. What stop_running_monitors returns is meant to go back to
 * restart_monitors, which leaves monitors that were idle before untouched.
 */
#include "utils/timer_tools.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "utils/timer_resolution.h"

namespace utils {
namespace {

struct Registered {
  platform::Timer* timer;
  TimerResolution* tool;
};

// Guards registered(); held while monitors are stopped or started, never by a monitor thread.
std::mutex& registry_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<Registered>& registered() {
  static std::vector<Registered> tools;
  return tools;
}

bool is_registered(platform::Timer& timer, TimerResolution* tool) {
  return std::ranges::any_of(registered(), [&](const Registered& entry) {
    return entry.timer == &timer && entry.tool == tool;
  });
}

}  // namespace

void TimerTools::add(platform::Timer& timer, TimerResolution& tool) {
  std::lock_guard guard(registry_lock());
  registered().push_back({&timer, &tool});
}

void TimerTools::remove(platform::Timer& timer, TimerResolution& tool) {
  std::lock_guard guard(registry_lock());
  std::erase_if(registered(), [&](const Registered& entry) {
    return entry.timer == &timer && entry.tool == &tool;
  });
}

std::vector<TimerResolution*> TimerTools::stop_running_monitors(platform::Timer& timer) {
  std::lock_guard guard(registry_lock());
  std::vector<TimerResolution*> stopped;
  for (const Registered& entry : registered()) {
    if (entry.timer != &timer || !entry.tool->monitoring_active()) continue;
    entry.tool->stop_monitoring();
    stopped.push_back(entry.tool);
  }
  return stopped;
}

void TimerTools::restart_monitors(platform::Timer& timer,
                                  const std::vector<TimerResolution*>& tools) {
  std::lock_guard guard(registry_lock());
  for (TimerResolution* tool : tools) {
    // The lock was free between stopping and restarting, so the tool may be gone: its address is
    // looked up before it is used.
    if (is_registered(timer, tool)) tool->start_monitoring();
  }
}

}  // namespace utils

#pragma once

#include <vector>

#include "platform/timer.h"

namespace utils {

class TimerResolution;

// The live timer tools of this process, by the timer they ask: a process has one request, so
// an operation that must hold for the whole process (a reset, an automatic choice) stops the
// monitors of every tool. A tool being destroyed waits until such an operation is done with it.
class TimerTools {
 public:
  static void add(platform::Timer& timer, TimerResolution& tool);
  static void remove(platform::Timer& timer, TimerResolution& tool);
  // Stops every running monitor on `timer` and answers the tools whose monitor ran.
  static std::vector<TimerResolution*> stop_running_monitors(platform::Timer& timer);
  // Starts the monitors of those tools again, with their own targets; a tool that has gone
  // meanwhile is passed over.
  static void restart_monitors(platform::Timer& timer, const std::vector<TimerResolution*>& tools);
};

}  // namespace utils

#pragma once

#include <chrono>
#include <vector>

#include "platform/game_controllers.h"

namespace platform {

// A gamepad's whole state at one moment, for backends that poll it.
struct PadSnapshot {
  bool dpad_up = false;
  bool dpad_down = false;
  bool dpad_left = false;
  bool dpad_right = false;
  bool a = false;
  bool b = false;
  bool start = false;
  bool back = false;
  int left_x = 0;   // right positive
  int left_y = 0;   // up positive
  int right_y = 0;  // up positive

  friend bool operator==(const PadSnapshot&, const PadSnapshot&) = default;
};

// The events that lead from `before` to `after`, in a fixed order: D-pad, sticks, buttons.
[[nodiscard]] std::vector<PadEvent> pad_events_between(const PadSnapshot& before,
                                                       const PadSnapshot& after);

// How often a backend that has to poll looks at the pad: often while it is in use, less often
// once it has rested, so that an idle program rarely wakes.
struct PollPacing {
  std::chrono::milliseconds active{8};
  std::chrono::milliseconds idle{25};
  std::chrono::milliseconds rest_after{1000};

  // Sleeps until the next poll; answers false, without sleeping, once `deadline` has come.
  bool wait_next(std::chrono::steady_clock::time_point last_event,
                 std::chrono::steady_clock::time_point deadline) const;
};

// An axis that grows downwards, turned to grow upwards within -32768..32767.
[[nodiscard]] int flip_axis(int value);

}  // namespace platform

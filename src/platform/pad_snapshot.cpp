#include "platform/pad_snapshot.h"

#include <algorithm>
#include <thread>

namespace platform {
namespace {

int hat(bool negative, bool positive) {
  if (negative == positive) return 0;
  return negative ? -1 : 1;
}

}  // namespace

std::vector<PadEvent> pad_events_between(const PadSnapshot& before, const PadSnapshot& after) {
  struct Value {
    PadCode code;
    int was;
    int now;
  };
  const Value values[] = {
      {PadCode::hat0y, hat(before.dpad_up, before.dpad_down), hat(after.dpad_up, after.dpad_down)},
      {PadCode::hat0x, hat(before.dpad_left, before.dpad_right),
       hat(after.dpad_left, after.dpad_right)},
      {PadCode::abs_y, before.left_y, after.left_y},
      {PadCode::abs_x, before.left_x, after.left_x},
      {PadCode::abs_ry, before.right_y, after.right_y},
      {PadCode::btn_south, before.a, after.a},
      {PadCode::btn_east, before.b, after.b},
      {PadCode::btn_start, before.start, after.start},
      {PadCode::btn_select, before.back, after.back},
  };
  std::vector<PadEvent> events;
  for (const Value& value : values) {
    if (value.was != value.now) events.push_back({value.code, value.now});
  }
  return events;
}

bool PollPacing::wait_next(std::chrono::steady_clock::time_point last_event,
                           std::chrono::steady_clock::time_point deadline) const {
  using std::chrono::steady_clock;
  const auto now = steady_clock::now();
  if (now >= deadline) return false;
  const auto pace = now - last_event < rest_after ? active : idle;
  std::this_thread::sleep_for(std::min<steady_clock::duration>(pace, deadline - now));
  return true;
}

int flip_axis(int value) { return std::clamp(-value, -32768, 32767); }

}  // namespace platform

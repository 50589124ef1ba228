#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a game controller reports, named after the Linux input codes. Axis states run from
// -32768 to 32767 with both vertical axes growing upwards (a backend whose axes grow downwards
// flips them); the D-pad states are -1, 0 and +1 (up and left are -1); buttons are 1 pressed
// and 0 released.
enum class PadCode {
  hat0x,       // D-pad horizontal
  hat0y,       // D-pad vertical
  abs_x,       // left stick horizontal, right positive
  abs_y,       // left stick vertical, up positive
  abs_ry,      // right stick vertical, up positive
  btn_south,   // A
  btn_east,    // B
  btn_start,   // start
  btn_select,  // back
  other,
};

struct PadEvent {
  PadCode code = PadCode::other;
  int state = 0;

  friend bool operator==(const PadEvent&, const PadEvent&) = default;
};

// The one-time look for connected gamepads.
struct PadProbe {
  enum class Outcome { found, none, library_missing, error };
  Outcome outcome = Outcome::none;
  std::vector<std::string> names;  // the connected gamepads, first one first
  std::string error;               // for library_missing and error
};

// The game controller input library of the platform. Both calls come from one thread at a
// time; read_events only after list_gamepads.
class GameControllers {
 public:
  virtual ~GameControllers() = default;

  [[nodiscard]] virtual PadProbe list_gamepads() = 0;
  // Waits up to `max_wait` for the next events of the first gamepad and answers them, empty
  // when none came; absent when no gamepad is connected or the read failed.
  [[nodiscard]] virtual std::optional<std::vector<PadEvent>> read_events(
      std::chrono::milliseconds max_wait) = 0;
};

}  // namespace platform

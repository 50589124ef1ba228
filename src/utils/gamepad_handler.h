#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/game_controllers.h"

namespace utils {

// The one-time look for a game controller at start-up (GAMEPAD_AVAILABLE): prints the
// "[GAMEPAD]" lines to `console` and answers whether at least one gamepad is connected.
[[nodiscard]] bool probe_gamepads(platform::GameControllers& controllers, std::ostream& console);

// The controller's ten callbacks; an empty one is skipped. They run on the handler's threads,
// so they must only hand work to the UI thread.
struct GamepadCallbacks {
  std::function<void()> on_up;
  std::function<void()> on_down;
  std::function<void()> on_left;
  std::function<void()> on_right;
  std::function<void()> on_a;
  std::function<void()> on_b;
  std::function<void()> on_start;
  std::function<void()> on_back;
  std::function<void()> on_scroll_up;
  std::function<void()> on_scroll_down;
};

// Reads the first gamepad on a poll thread and turns its events into the callbacks; a scroll
// thread repeats one scroll step every 50 ms while the right stick is held out of its dead
// zone, and sleeps otherwise.
class GamepadHandler {
 public:
  struct Timing {
    std::chrono::milliseconds scroll_interval{50};
    std::chrono::milliseconds retry_after_failure{100};
    // The longest single wait of the poll thread in the input library.
    std::chrono::milliseconds read_wait{250};
  };

  GamepadHandler(platform::GameControllers& controllers, bool available, GamepadCallbacks callbacks,
                 std::ostream& console);
  GamepadHandler(platform::GameControllers& controllers, bool available, GamepadCallbacks callbacks,
                 std::ostream& console, Timing timing);
  ~GamepadHandler();
  GamepadHandler(const GamepadHandler&) = delete;
  GamepadHandler& operator=(const GamepadHandler&) = delete;

  // Starts both threads when a gamepad was found at start-up; nothing otherwise.
  void start();
  // Ends both threads; the program never needs it (its end ends them), tests do.
  void stop();

  // One event as the poll thread handles it.
  void handle_event(const platform::PadEvent& event);

  static constexpr double stick_threshold = 0.5;

  [[nodiscard]] bool running() const noexcept { return running_; }
  [[nodiscard]] bool scroll_active() const;
  [[nodiscard]] int scroll_direction() const;
  // Passes of the scroll thread's loop, woken or timed; for measurements.
  [[nodiscard]] long scroll_wakeups() const noexcept { return scroll_wakeups_; }

 private:
  void poll_loop();
  void scroll_loop();
  void set_scroll(bool active, int direction);
  // Waits `duration` unless stop() comes first; answers whether the handler still runs.
  bool pause(std::chrono::milliseconds duration);

  platform::GameControllers& controllers_;
  const bool available_;
  const GamepadCallbacks callbacks_;
  std::ostream& console_;
  const Timing timing_;
  std::atomic<bool> running_{false};
  bool stick_y_moved_ = false;  // poll thread
  bool stick_x_moved_ = false;  // poll thread
  mutable std::mutex lock_;     // guards scroll_active_, scroll_direction_ and the waits
  std::condition_variable changed_;
  bool scroll_active_ = false;
  int scroll_direction_ = 0;  // -1 up, +1 down, 0 none
  std::atomic<long> scroll_wakeups_{0};
  std::thread thread_;
  std::thread scroll_thread_;
};

}  // namespace utils

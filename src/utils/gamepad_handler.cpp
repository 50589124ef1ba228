#include "utils/gamepad_handler.h"

#include <cmath>
#include <exception>

#include "platform/thread_name.h"

namespace utils {
namespace {

using platform::PadCode;

void call(const std::function<void()>& callback) {
  if (callback) callback();
}

// -1, 0 or +1: which way a normalised axis value lies beyond the threshold.
int beyond_threshold(int state) {
  const double value = state / 32768.0;
  if (std::fabs(value) <= GamepadHandler::stick_threshold) return 0;
  return value > 0 ? 1 : -1;
}

}  // namespace

bool probe_gamepads(platform::GameControllers& controllers, std::ostream& console) {
  using Outcome = platform::PadProbe::Outcome;
  const platform::PadProbe probe = controllers.list_gamepads();
  switch (probe.outcome) {
    case Outcome::found:
      console << "[GAMEPAD] Found " << probe.names.size() << " gamepad(s)\n";
      for (std::size_t i = 0; i < probe.names.size(); ++i) {
        console << "[GAMEPAD]   #" << i << ": " << probe.names[i] << "\n";
      }
      console << std::flush;
      return !probe.names.empty();
    case Outcome::none:
      return false;
    case Outcome::library_missing:
      console << "[GAMEPAD] The controller input library is not installed: " << probe.error
              << std::endl;
      return false;
    case Outcome::error:
      console << "[GAMEPAD] Init error: " << probe.error << std::endl;
      return false;
  }
  return false;
}

GamepadHandler::GamepadHandler(platform::GameControllers& controllers, bool available,
                               GamepadCallbacks callbacks, std::ostream& console)
    : GamepadHandler(controllers, available, std::move(callbacks), console, Timing{}) {}

GamepadHandler::GamepadHandler(platform::GameControllers& controllers, bool available,
                               GamepadCallbacks callbacks, std::ostream& console, Timing timing)
    : controllers_(controllers),
      available_(available),
      callbacks_(std::move(callbacks)),
      console_(console),
      timing_(timing) {}

GamepadHandler::~GamepadHandler() { stop(); }

void GamepadHandler::start() {
  if (!available_ || running_.exchange(true)) return;
  thread_ = std::thread([this] { poll_loop(); });
  scroll_thread_ = std::thread([this] { scroll_loop(); });
  console_ << "[GAMEPAD] Handler started" << std::endl;
}

void GamepadHandler::stop() {
  {
    std::lock_guard guard(lock_);
    running_ = false;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (scroll_thread_.joinable()) scroll_thread_.join();
}

bool GamepadHandler::scroll_active() const {
  std::lock_guard guard(lock_);
  return scroll_active_;
}

int GamepadHandler::scroll_direction() const {
  std::lock_guard guard(lock_);
  return scroll_direction_;
}

void GamepadHandler::handle_event(const platform::PadEvent& event) {
  switch (event.code) {
    case PadCode::hat0y:
      if (event.state == -1) call(callbacks_.on_up);
      if (event.state == 1) call(callbacks_.on_down);
      break;
    case PadCode::hat0x:
      if (event.state == -1) call(callbacks_.on_left);
      if (event.state == 1) call(callbacks_.on_right);
      break;
    case PadCode::abs_y: {
      const int side = beyond_threshold(event.state);
      if (side == 0) {
        stick_y_moved_ = false;
      } else if (!stick_y_moved_) {
        stick_y_moved_ = true;
        call(side > 0 ? callbacks_.on_up : callbacks_.on_down);
      }
      break;
    }
    case PadCode::abs_x: {
      const int side = beyond_threshold(event.state);
      if (side == 0) {
        stick_x_moved_ = false;
      } else if (!stick_x_moved_) {
        stick_x_moved_ = true;
        call(side < 0 ? callbacks_.on_left : callbacks_.on_right);
      }
      break;
    }
    case PadCode::abs_ry: {
      const int side = beyond_threshold(event.state);
      set_scroll(side != 0, -side);
      break;
    }
    case PadCode::btn_south:
      if (event.state == 1) call(callbacks_.on_a);
      break;
    case PadCode::btn_east:
      if (event.state == 1) call(callbacks_.on_b);
      break;
    case PadCode::btn_start:
      if (event.state == 1) call(callbacks_.on_start);
      break;
    case PadCode::btn_select:
      if (event.state == 1) call(callbacks_.on_back);
      break;
    case PadCode::other:
      break;
  }
}

void GamepadHandler::set_scroll(bool active, int direction) {
  {
    std::lock_guard guard(lock_);
    if (scroll_active_ == active && scroll_direction_ == direction) return;
    scroll_active_ = active;
    scroll_direction_ = direction;
  }
  changed_.notify_all();
}

bool GamepadHandler::pause(std::chrono::milliseconds duration) {
  std::unique_lock guard(lock_);
  changed_.wait_for(guard, duration, [this] { return !running_; });
  return running_;
}

void GamepadHandler::poll_loop() {
  platform::name_this_thread("gamepad-poll");
  while (running_) {
    bool failed = false;
    try {
      if (const auto events = controllers_.read_events(timing_.read_wait)) {
        for (const platform::PadEvent& event : *events) handle_event(event);
      } else {
        failed = true;
      }
    } catch (const std::exception&) {
      failed = true;
    }
    if (failed && !pause(timing_.retry_after_failure)) break;
  }
}

void GamepadHandler::scroll_loop() {
  platform::name_this_thread("gamepad-scroll");
  std::unique_lock guard(lock_);
  while (running_) {
    ++scroll_wakeups_;
    if (!scroll_active_ || scroll_direction_ == 0) {
      changed_.wait(guard, [this] { return !running_ || (scroll_active_ && scroll_direction_); });
      continue;
    }
    const int direction = scroll_direction_;
    guard.unlock();
    try {
      call(direction < 0 ? callbacks_.on_scroll_up : callbacks_.on_scroll_down);
    } catch (const std::exception&) {
      // A failing scroll step is dropped like a failing read.
    }
    guard.lock();
    // Wait out the interval, but stop at once when the stick comes back or the handler ends.
    changed_.wait_for(guard, timing_.scroll_interval,
                      [this, direction] { return !running_ || scroll_direction_ != direction; });
  }
}

}  // namespace utils

#include "platform/host/sdl_controllers.h"

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <SDL.h>
#include <gtest/gtest.h>

#include "utils/gamepad_handler.h"

namespace {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  return done();
}

// A virtual game controller that SDL reads like a plugged-in one.
class SdlVirtualPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    index_ = index;
    pad_ = SDL_JoystickOpen(index);
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    handler_.reset();
    controllers_.reset();
    if (pad_) SDL_JoystickClose(pad_);
    SDL_JoystickDetachVirtual(index_);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // SDL reports a push up as a negative value. A virtual pad reports only the value it holds
  // at each poll, so a stick is held long enough to be seen, as a thumb holds it.
  void axis(SDL_GameControllerAxis which, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad_, which, value), 0);
    std::this_thread::sleep_for(50ms);
  }
  void button(SDL_GameControllerButton which, bool pressed) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, which, pressed ? 1 : 0), 0);
  }
  void tap(SDL_GameControllerButton which) {
    button(which, true);
    std::this_thread::sleep_for(100ms);
    button(which, false);
  }
  int calls(const char* name) {
    std::lock_guard guard(lock_);
    return count_[name];
  }
  void start() {
    controllers_ = std::make_unique<host::SdlControllers>();
    std::ostringstream probe;
    ASSERT_TRUE(utils::probe_gamepads(*controllers_, probe)) << probe.str();
    EXPECT_NE(probe.str().find("Found 1 gamepad(s)"), std::string::npos) << probe.str();
    const auto counter = [this](const char* name) {
      return [this, name] {
        std::lock_guard guard(lock_);
        ++count_[name];
      };
    };
    handler_ = std::make_unique<utils::GamepadHandler>(
        *controllers_, true,
        utils::GamepadCallbacks{.on_up = counter("up"),
                                .on_down = counter("down"),
                                .on_left = counter("left"),
                                .on_right = counter("right"),
                                .on_a = counter("a"),
                                .on_b = counter("b"),
                                .on_scroll_up = counter("scroll_up"),
                                .on_scroll_down = counter("scroll_down")},
        console_);
    handler_->start();
  }

  int index_ = -1;
  SDL_Joystick* pad_ = nullptr;
  std::ostringstream console_;
  std::unique_ptr<host::SdlControllers> controllers_;
  std::unique_ptr<utils::GamepadHandler> handler_;
  std::mutex lock_;
  std::map<std::string, int> count_;
};

TEST_F(SdlVirtualPadTest, StickUpMovesUpAndDownMovesDown) {
  start();
  axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
  EXPECT_TRUE(wait_until([&] { return calls("up") == 1; }));
  axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  EXPECT_TRUE(wait_until([&] { return calls("down") == 1; }));
  EXPECT_EQ(calls("up"), 1);
  axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  EXPECT_TRUE(wait_until([&] { return calls("left") == 1; }));
}

TEST_F(SdlVirtualPadTest, ButtonsAndTheDpadFireOncePerPress) {
  start();
  tap(SDL_CONTROLLER_BUTTON_A);
  tap(SDL_CONTROLLER_BUTTON_B);
  tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
  tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  tap(SDL_CONTROLLER_BUTTON_START);  // the application gives start no callback
  EXPECT_TRUE(wait_until([&] { return calls("right") == 1; }));
  EXPECT_EQ(calls("a"), 1);
  EXPECT_EQ(calls("b"), 1);
  EXPECT_EQ(calls("up"), 1);
  EXPECT_EQ(calls("down"), 0);
}

TEST_F(SdlVirtualPadTest, RightStickScrollsUntilItComesBack) {
  start();
  axis(SDL_CONTROLLER_AXIS_RIGHTY, -30000);
  EXPECT_TRUE(wait_until([&] { return calls("scroll_up") >= 3; }));
  axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
  EXPECT_TRUE(wait_until([&] { return !handler_->scroll_active(); }));
  std::this_thread::sleep_for(60ms);
  const int steps = calls("scroll_up");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(calls("scroll_up"), steps);
  EXPECT_EQ(calls("scroll_down"), 0);
}

TEST(SdlControllersTest, WithoutAGamepadNothingIsFoundAndReadsFail) {
  host::SdlControllers controllers;
  std::ostringstream console;
  EXPECT_FALSE(utils::probe_gamepads(controllers, console));
  EXPECT_EQ(console.str(), "");
  EXPECT_FALSE(controllers.read_events(10ms).has_value());
}

}  // namespace

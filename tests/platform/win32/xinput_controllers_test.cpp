#include "platform/win32/xinput_controllers.h"

#include <chrono>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "utils/gamepad_handler.h"

namespace {

using namespace std::chrono_literals;
using Outcome = platform::PadProbe::Outcome;

TEST(XInputControllersTest, TheLoaderFindsXInputOrSaysItIsMissing) {
  win32::XInputControllers controllers;
  const platform::PadProbe probe = controllers.list_gamepads();
  if (probe.outcome == Outcome::library_missing) {
    EXPECT_TRUE(controllers.library_name().empty());
    EXPECT_FALSE(probe.error.empty());
    return;
  }
  EXPECT_FALSE(controllers.library_name().empty()) << "a library answered XInputGetState";
  std::wcout << L"XInput library: " << controllers.library_name() << std::endl;
  EXPECT_NE(probe.outcome, Outcome::error);
}

TEST(XInputControllersTest, WithoutAControllerNothingIsFoundOrRead) {
  win32::XInputControllers controllers;
  std::ostringstream console;
  const bool found = utils::probe_gamepads(controllers, console);
  ASSERT_FALSE(found) << "this machine has a controller: " << console.str();
  EXPECT_FALSE(controllers.read_events(200ms).has_value());

  utils::GamepadHandler handler(controllers, found, {}, console);
  handler.start();
  EXPECT_FALSE(handler.running());
}

TEST(XInputControllersTest, ReadingBeforeTheProbeFailsCleanly) {
  win32::XInputControllers controllers;
  EXPECT_FALSE(controllers.read_events(10ms).has_value());
}

}  // namespace

#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auto_booster_service/service_options.h"
#include "platform/sim/machine.h"
#include "test_support/refusing_tasks.h"
#include "test_support/sandbox.h"
#include "test_support/windows_overlay.h"

namespace auto_booster {
namespace {

using ::testing::HasSubstr;

TEST(ServiceOptions, TheFirstRegistrationOptionWinsAndUnknownOnesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    ServiceAction action;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {{}, ServiceAction::run, ""},
           {{"--status", "--unregister"}, ServiceAction::unregister_startup, ""},
           {{"--status", "--unregister", "--register"}, ServiceAction::register_startup, ""},
           {{"--status"}, ServiceAction::status, ""},
           {{"--status", "-h"}, ServiceAction::help, ""},
           {{"--regsiter", "x"}, ServiceAction::run, "--regsiter x"},
       }) {
    const auto parsed = parse_options(c.args);
    EXPECT_EQ(parsed.action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error, c.error);
  }
  EXPECT_THAT(help_text(), HasSubstr("  --unregister  Remove from Windows startup\n"));
}

TEST(ServiceOptions, RegistrationOptionsPrintTheirOutcomeAndFailWithExitCodeOne) {
  test_support::Sandbox sandbox;
  const auto machine = sim::Machine::fresh({.sandbox = sandbox.path()});
  const auto run = [](ServiceAction action, platform::Windows& windows) {
    std::ostringstream out;
    const int code = run_option(action, windows, out);
    return std::pair(code, out.str());
  };
  using Outcome = std::pair<int, std::string>;
  EXPECT_EQ(run(ServiceAction::status, *machine),
            Outcome(0, "Auto Game Booster Service is NOT registered for startup\n"));
  EXPECT_EQ(run(ServiceAction::register_startup, *machine),
            Outcome(0, "Successfully registered for Windows startup\n"));
  EXPECT_EQ(run(ServiceAction::status, *machine),
            Outcome(0, "Auto Game Booster Service is registered for startup\n"));
  EXPECT_EQ(run(ServiceAction::unregister_startup, *machine),
            Outcome(0, "Successfully removed from Windows startup\n"));

  test_support::WindowsOverlay refusing(*machine);
  test_support::RefusingTasks tasks;
  refusing.use_tasks(tasks);
  EXPECT_EQ(run(ServiceAction::register_startup, refusing),
            Outcome(1, "Failed to register for startup\n"));
  EXPECT_EQ(run(ServiceAction::unregister_startup, refusing), Outcome(1, "Failed to unregister\n"));
}

}  // namespace
}  // namespace auto_booster

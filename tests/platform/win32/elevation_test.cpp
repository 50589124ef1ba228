#include "platform/win32/elevation.h"

#include <windows.h>

#include <chrono>

#include <gtest/gtest.h>

namespace win32 {
namespace {

using namespace std::chrono_literals;

// Wine has no elevation prompt: "runas" starts the program at once, as an accepted prompt would.
TEST(ElevationTest, AcceptedLaunchHandsBackTheProcess) {
  Elevation elevation;
  const auto launch = elevation.shell_execute_runas("cmd.exe", "/c exit 7");
  ASSERT_NE(launch.process, nullptr) << "error " << launch.last_error;
  EXPECT_NE(launch.process->pid(), 0u);
  ASSERT_EQ(launch.process->wait(30s), platform::WaitResult::exited);
  EXPECT_EQ(launch.process->poll(), 7u);
}

TEST(ElevationTest, MissingProgramGivesNoProcessAndTheSystemError) {
  Elevation elevation;
  const auto launch = elevation.shell_execute_runas("torvane-no-such-tool", "");
  EXPECT_EQ(launch.process, nullptr);
  EXPECT_EQ(launch.last_error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace win32

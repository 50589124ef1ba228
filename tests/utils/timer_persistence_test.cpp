/*
 * Exercises installing, recognising and removing the files, registry value and scheduled task that
 * bring a timer resolution back at sign-in. Each test works on a simulated machine with a made-up
 * user whose APPDATA and LOCALAPPDATA decide where the launcher and the script go. The tool acts
 * through an overlay, and the tests then look at the machine's files, registry, processes and
 * timer state directly. Several tests plant leftovers of earlier layouts first, or block a step,
 * to see what is cleaned up and what is reported.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "platform/sim/state/scheduled_tasks.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "test_support/windows_overlay.h"
#include "utils/registry.h"
#include "utils/timer_resolution.h"

namespace utils {
namespace {

using platform::Hive;
using ::testing::HasSubstr;

constexpr const char* kKernelKey = R"(SYSTEM\CurrentControlSet\Control\Session Manager\kernel)";
// Begins and ends with a backslash, so it fits between the home folder and a bare file name.
constexpr const char* kStartup =
    R"(\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup\)";
// Has no leading backslash; the code that builds a task path adds it.
constexpr const char* kTask = "Torvane_TimerResolution";

// Binary mode keeps line endings as they are, which a byte-for-byte comparison needs. A fixture
// that cannot be opened comes back as an empty string.
std::string fixture(const std::string& name) {
  std::ifstream file(std::filesystem::path(TORVANE_TIMER_FIXTURES) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A signed-in user named `user` on a fresh PC, administrator unless a test says otherwise.
class TimerPersistenceTest : public ::testing::Test {
 protected:
  void SetUp() override { use_user("gamer"); }

  // Can be called again within a test to start over with a new machine. The tool and the overlay
  // are released first because they refer to the machine that is about to be replaced.
  void use_user(const std::string& user) {
    tool_.reset();
    overlay_.reset();
    machine_ = sim::Machine::fresh({.sandbox = sandbox_.path(), .admin = true});
    overlay_ = std::make_unique<test_support::WindowsOverlay>(*machine_);
    home_ = R"(C:\Users\)" + user;
    // These two values must agree with startup() and dir() below: the Startup folder hangs off
    // APPDATA, the script folder off LOCALAPPDATA.
    overlay_->set_environment("APPDATA", home_ + R"(\AppData\Roaming)");
    overlay_->set_environment("LOCALAPPDATA", home_ + R"(\AppData\Local)");
    tool_ = std::make_unique<TimerResolution>(*overlay_);
  }

  [[nodiscard]] std::string dir() const { return home_ + R"(\AppData\Local\Torvane)"; }
  [[nodiscard]] std::string ps1() const { return dir() + R"(\SetTimerResolution.ps1)"; }
  [[nodiscard]] std::string startup(const std::string& name) const {
    return home_ + kStartup + name;
  }

  std::optional<std::string> read(const std::string& path) {
    return machine_->files().read_file(path);
  }
  // Plants a file with dummy content, creating its folder first. The folder is whatever precedes
  // the last backslash, so the path must contain one. A failed ASSERT returns from this helper
  // only.
  void put(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('\\'));
    ASSERT_TRUE(machine_->files().create_directories(folder));
    ASSERT_TRUE(machine_->files().write_file(path, "x"));
  }
  // Only the presence of the value counts, not the number in it.
  bool global_value_set() {
    return read_registry(machine_->raw_registry(), Hive::local_machine, kKernelKey,
                         "GlobalTimerResolutionRequests")
        .has_value();
  }
  bool task_exists() {
    // Tasks live in the simulated registry; a task exists when its key has an "Id" value.
    return machine_->raw_registry()
        .read(Hive::local_machine, sim::task_key(std::string("\\") + kTask), "Id")
        .ok();
  }
  // Everything of every layout is gone.
  void expect_nothing_left() {
    auto& files = machine_->files();
    EXPECT_FALSE(files.is_directory(dir()));
    for (const char* name : {"Torvane_Timer.vbs", "Torvane_Timer.bat", "SetTimerResolution.vbs",
                             "SetTimerResolution.lnk"}) {
      EXPECT_FALSE(files.is_file(startup(name))) << name;
    }
    EXPECT_FALSE(global_value_set());
    EXPECT_FALSE(task_exists());
    // The tool's own detection must agree with the file checks above.
    EXPECT_FALSE(tool_->has_startup_shortcut());
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<test_support::WindowsOverlay> overlay_;
  std::unique_ptr<TimerResolution> tool_;
  std::string home_;
  test_support::LogCapture log_{"timer_resolution"};
};

TEST_F(TimerPersistenceTest, ScriptAndLauncherMatchTheirFixturesByteForByte) {
  const struct {
    const char* user;
    const char* fixture;
    double ms;
    const char* message;
  } cases[] = {
      {"Jürgen", "juergen", 0.75, "Persistence installed (0.75ms on startup)"},
      {"O'Brien", "obrien", 0.5, "Persistence installed (0.5ms on startup)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    use_user(c.user);
    const auto [ok, message] = tool_->install_with_persistence(c.ms);
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, c.message);
    // The left side is optional, so a script that was never written fails the comparison too.
    EXPECT_EQ(read(ps1()), fixture(std::string(c.fixture) + "_SetTimerResolution.ps1"));
    EXPECT_EQ(read(startup("Torvane_Timer.vbs")),
              fixture(std::string(c.fixture) + "_Torvane_Timer.vbs"));
    EXPECT_TRUE(tool_->has_startup_shortcut());
    EXPECT_TRUE(global_value_set());
    // Installing also applies the request at once, not just at the next sign-in: 0.75 ms is 7500
    // units of 100 ns.
    EXPECT_EQ(machine_->timer_state().request_of(sim::kOwnPid), units_of(c.ms));
  }
}

TEST_F(TimerPersistenceTest, InstallThenRemoveLeavesNothingAndAsksForDefault) {
  ASSERT_TRUE(tool_->install_with_persistence(0.5).first);
  const auto [ok, message] = tool_->remove_persistence();
  EXPECT_TRUE(ok);
  EXPECT_EQ(message, "Persistence removed and defaults restored");
  expect_nothing_left();
  // 156000 units of 100 ns are 15.6 ms, the default that removal asks for.
  EXPECT_EQ(machine_->timer_state().request_of(sim::kOwnPid), 156000u);
}

TEST_F(TimerPersistenceTest, EveryEarlierLayoutIsRecognisedAsItCountsAndRemoved) {
  const struct {
    const char* file;  // in the Startup folder unless it starts with a backslash
    bool recognised;
  } cases[] = {
      {"Torvane_Timer.bat", true},
      {"SetTimerResolution.vbs", true},
      {"SetTimerResolution.lnk", true},
      {"\\SetTimerResolution.vbs", false},  // the persistence folder's own launcher
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    use_user("gamer");
    const std::string name = c.file;
    // A leading backslash marks a file for the persistence folder and already serves as the
    // separator; the others go to the Startup folder.
    put(name.starts_with('\\') ? dir() + name : startup(name));
    put(ps1());
    // The script and the task are present in each case, yet the last one is not recognised, so
    // neither of them counts as an installed launcher.
    sim::add_task(machine_->raw_registry(), std::string("\\") + kTask, true);
    EXPECT_EQ(tool_->has_startup_shortcut(), c.recognised);
    // Removal does not depend on recognition: it has to clear the unrecognised case as well.
    EXPECT_TRUE(tool_->remove_persistence().first);
    expect_nothing_left();
  }
}

TEST_F(TimerPersistenceTest, InstallReplacesTheBatchLauncherAndKeepsOtherEarlierFiles) {
  for (const char* name :
       {"Torvane_Timer.bat", "SetTimerResolution.vbs", "SetTimerResolution.lnk"}) {
    put(startup(name));
  }
  sim::add_task(machine_->raw_registry(), std::string("\\") + kTask, true);
  // Installing clears the batch launcher and the task, but the two older Startup files stay until
  // remove_persistence() is called.
  ASSERT_TRUE(tool_->install_with_persistence(0.5).first);
  auto& files = machine_->files();
  EXPECT_FALSE(files.is_file(startup("Torvane_Timer.bat")));
  EXPECT_TRUE(files.is_file(startup("SetTimerResolution.vbs")));
  EXPECT_TRUE(files.is_file(startup("SetTimerResolution.lnk")));
  EXPECT_FALSE(task_exists());
}

TEST_F(TimerPersistenceTest, RemovalEndsOnlyPowerShellRunningOurScript) {
  ASSERT_TRUE(tool_->install_with_persistence(0.5).first);
  const auto process = [&](std::uint32_t pid, const char* image, std::vector<std::string> args) {
    machine_->process_table().add({.pid = pid,
                                   .parent_pid = sim::kExplorerPid,
                                   .name = image,
                                   .path = std::string(R"(C:\Windows\)") + image,
                                   .args = std::move(args)});
  };
  // Meets both conditions: the image is PowerShell and the arguments hold the full path of our
  // script.
  process(9001, "powershell.exe",
          {"powershell.exe", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-NoProfile",
           "-File", ps1()});
  // Has our script's path but is not PowerShell, as when a user has the file open in an editor.
  process(9002, "notepad.exe", {"notepad.exe", ps1()});
  // PowerShell with a script of the same name in another folder, so matching on the file name
  // alone would end it wrongly.
  process(9003, "powershell.exe",
          {"powershell.exe", "-File", R"(C:\Tools\SetTimerResolution.ps1)"});
  EXPECT_TRUE(tool_->remove_persistence().first);
  EXPECT_FALSE(machine_->processes().is_running(9001));
  EXPECT_TRUE(machine_->processes().is_running(9002));
  EXPECT_TRUE(machine_->processes().is_running(9003));
}

TEST_F(TimerPersistenceTest, RemovalReportsWhatItCouldNotRemove) {
  ASSERT_TRUE(tool_->install_with_persistence(0.5).first);
  // The file is held open so that it cannot be deleted; the handle has to live until after
  // remove_persistence().
  const auto held = machine_->sandbox().hold(startup("Torvane_Timer.vbs"));
  ASSERT_NE(held, nullptr);
  // Administrator rights are dropped only after the install, which needed them to write the global
  // value. With the prompt declined, that value cannot be removed.
  machine_->set_admin(false);
  machine_->set_prompt({sim::PromptAnswer::decline});
  const auto [ok, message] = tool_->remove_persistence();
  EXPECT_FALSE(ok);
  // Both names appear in one message, so removal carries on after the first failure, and the
  // default resolution is still requested.
  EXPECT_THAT(message, HasSubstr("Torvane_Timer.vbs"));
  EXPECT_THAT(message, HasSubstr("GlobalTimerResolutionRequests"));
  EXPECT_EQ(machine_->timer_state().request_of(sim::kOwnPid), 156000u);
}

TEST_F(TimerPersistenceTest, RemovalKeepsAFolderThatHoldsSomethingElse) {
  ASSERT_TRUE(tool_->install_with_persistence(0.5).first);
  // The log is one of the tool's own files and is deleted; notes.txt is not, and because of it the
  // folder has to stay.
  put(dir() + R"(\timer_resolution.log)");
  put(dir() + R"(\notes.txt)");
  EXPECT_TRUE(tool_->remove_persistence().first);
  auto& files = machine_->files();
  EXPECT_FALSE(files.is_file(ps1()));
  EXPECT_FALSE(files.is_file(dir() + R"(\timer_resolution.log)"));
  EXPECT_TRUE(files.is_file(dir() + R"(\notes.txt)"));
}

TEST_F(TimerPersistenceTest, RemovalWhenNothingIsInstalledSucceedsAndAsksForDefault) {
  const auto [ok, message] = tool_->remove_persistence();
  // Things that are already absent do not count as failures, so removal can be repeated.
  EXPECT_TRUE(ok);
  EXPECT_EQ(message, "Persistence removed and defaults restored");
  EXPECT_EQ(machine_->timer_state().request_of(sim::kOwnPid), 156000u);
}

TEST_F(TimerPersistenceTest, DeclinedPromptGivesThePartialInstall) {
  machine_->set_admin(false);
  machine_->set_prompt({sim::PromptAnswer::decline});
  const auto [ok, message] = tool_->install_with_persistence(0.5);
  // The launcher alone counts as success; only the message tells that the global value is missing.
  EXPECT_TRUE(ok);
  EXPECT_EQ(message, "Persistence installed but registry key failed (run as admin)");
  EXPECT_TRUE(tool_->has_startup_shortcut());
}

TEST_F(TimerPersistenceTest, WithoutAppdataNothingFailsToItsCaller) {
  // Removed after the tool was built, and the install still fails, so the variable is read when
  // needed and not kept from construction.
  overlay_->set_environment("APPDATA", std::nullopt);
  EXPECT_FALSE(tool_->has_startup_shortcut());
  const auto [installed, install_message] = tool_->install_with_persistence(0.5);
  EXPECT_FALSE(installed);
  EXPECT_THAT(install_message, HasSubstr("Installation failed: "));
  const auto [removed, remove_message] = tool_->remove_persistence();
  EXPECT_FALSE(removed);
  // Removal reports failure without the Startup folder's location, but the default is requested
  // all the same.
  EXPECT_EQ(machine_->timer_state().request_of(sim::kOwnPid), 156000u);
}

}  // namespace
}  // namespace utils

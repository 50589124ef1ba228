// The startup-entry manager and the folder clean-up against the real registry, files and
// processes of the machine the test runs on (a fresh Wine prefix in the test run).
#include <chrono>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizers/optimizer.h"
#include "platform/win32/machine.h"
#include "utils/registry.h"
#include "utils/windows_version.h"

namespace optimizers {
namespace {

using namespace std::chrono_literals;
using platform::Hive;
using platform::RegValue;

constexpr const char* kRun = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kApproved =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr const char* kEntry = "TorvaneTestDiscord";

class Win32EngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    (void)machine_.registry().delete_value(Hive::current_user, kRun, kEntry);
    (void)machine_.registry().delete_value(Hive::current_user, kApproved, kEntry);
  }

  std::optional<StartupApp> listed(const std::string& name) {
    for (auto& app : engine_.get_startup_apps()) {
      if (app.name == name) return app;
    }
    return std::nullopt;
  }

  win32::Machine machine_;
  utils::WindowsVersion version_{machine_.system()};
  Torvane engine_{machine_, version_};
};

TEST_F(Win32EngineTest, RunEntryIsSwitchedThroughItsApprovalValue) {
  auto& registry = machine_.registry();
  ASSERT_EQ(registry.write(Hive::current_user, kRun, kEntry, RegValue::sz(R"(C:\x\discord.exe)")),
            platform::RegStatus::ok);
  ASSERT_EQ(registry.write(Hive::current_user, kApproved, "placeholder", RegValue::binary({2})),
            platform::RegStatus::ok);
  (void)registry.delete_value(Hive::current_user, kApproved, "placeholder");

  auto app = listed(kEntry).value();
  EXPECT_TRUE(app.enabled);
  EXPECT_EQ(app.recommendation, "disable");
  EXPECT_TRUE(engine_.set_startup_app_enabled(app, false).success);
  std::vector<std::uint8_t> off(12, 0);
  off[0] = 3;
  EXPECT_EQ(utils::read_registry(registry, Hive::current_user, kApproved, kEntry),
            RegValue::binary(off));
  EXPECT_FALSE(listed(kEntry).value().enabled);
  EXPECT_TRUE(engine_.set_startup_app_enabled(app, true).success);
  EXPECT_TRUE(listed(kEntry).value().enabled);
}

TEST_F(Win32EngineTest, StartupFolderFileRoundTrip) {
  const auto startup = machine_.system().environment("APPDATA").value() +
                       R"(\Microsoft\Windows\Start Menu\Programs\Startup)";
  if (!machine_.files().is_directory(startup)) GTEST_SKIP() << "no Startup folder here";
  const std::string link = startup + R"(\TorvaneTestSpotify.lnk)";
  ASSERT_TRUE(machine_.files().write_file(link, "shortcut"));

  const auto app = listed("TorvaneTestSpotify").value();
  EXPECT_EQ(app.path, link);
  EXPECT_TRUE(engine_.set_startup_app_enabled(app, false).success);
  EXPECT_TRUE(machine_.files().is_file(link + ".disabled"));
  EXPECT_FALSE(listed("TorvaneTestSpotify").value().enabled);
  EXPECT_TRUE(engine_.set_startup_app_enabled(app, true).success);
  EXPECT_TRUE(machine_.files().remove_file(link));
}

TEST_F(Win32EngineTest, TemporaryTreeIsEmptiedAroundAHeldFile) {
  auto& files = machine_.files();
  const std::string root = machine_.system().known_folder(platform::KnownFolder::temp).value() +
                           R"(\torvane-clean-)" +
                           std::to_string(machine_.processes().current_pid());
  ASSERT_TRUE(machine_.processes().run({"cmd", "/c", "mkdir", root + R"(\sub\deeper)"}, 30s));
  ASSERT_TRUE(files.write_file(root + R"(\a.tmp)", "a"));
  ASSERT_TRUE(files.write_file(root + R"(\sub\deeper\b.tmp)", "b"));
  auto held = files.create_held_file(root, "held", ".tmp", "in use");
  ASSERT_NE(held, nullptr);

  const auto report = engine_._empty_folders({root, root + R"(\missing)"});
  EXPECT_EQ(report.cleaned, 2);  // a.tmp and the subfolder; the held file is skipped
  EXPECT_EQ(report.locations, 1);
  EXPECT_THAT(report.left, ::testing::ElementsAre(held->path()));
  EXPECT_TRUE(files.is_file(held->path()));
  EXPECT_FALSE(files.is_directory(root + R"(\sub)"));

  held.reset();
  EXPECT_TRUE(files.remove_tree(root));
}

TEST_F(Win32EngineTest, BoosterClosesAChildByImageNameWithTaskkill) {
  auto child = machine_.processes().start({"ping", "-n", "30", "127.0.0.1"});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(engine_._is_process_running("ping.exe"));
  EXPECT_GT(engine_._get_process_memory_mb("ping.exe"), 0);
  const auto killed = engine_._kill_process("ping.exe");
  EXPECT_TRUE(killed.closed);
  EXPECT_EQ(child->wait(30s), platform::WaitResult::exited);
  EXPECT_FALSE(engine_._is_process_running("ping.exe"));
}

}  // namespace
}  // namespace optimizers

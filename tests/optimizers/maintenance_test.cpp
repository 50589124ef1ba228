#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizers/optimizer.h"
#include "platform/sim/machine.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "test_support/windows_overlay.h"
#include "utils/windows_version.h"

namespace optimizers {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

constexpr const char* kTemp = R"(C:\Users\gamer\AppData\Local\Temp)";
constexpr const char* kDownloads = R"(C:\Windows\SoftwareDistribution\Download)";

// A fresh simulated PC on a clock the test owns, seen through an overlay, and an engine on it.
class MaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = sim::Machine::fresh({.sandbox = sandbox_.path(), .clock = &clock_});
    overlay_ = std::make_unique<test_support::WindowsOverlay>(*machine_);
    version_ = std::make_unique<utils::WindowsVersion>(machine_->system());
    engine_ = std::make_unique<Torvane>(*overlay_, *version_);
  }

  std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry :
         machine_->files().list_directory(folder).value_or(std::vector<platform::DirEntry>{})) {
      names.insert(entry.name);
    }
    return names;
  }

  std::vector<int> progress_of(
      MaintenanceResult (Torvane::*operation)(const RepairProgressCallback&),
      MaintenanceResult& result) {
    std::vector<int> seen;
    result = ((*engine_).*operation)([&](int percent) { seen.push_back(percent); });
    return seen;
  }

  test_support::Sandbox sandbox_;
  sim::VirtualClock clock_;
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<test_support::WindowsOverlay> overlay_;
  std::unique_ptr<utils::WindowsVersion> version_;
  std::unique_ptr<Torvane> engine_;
  test_support::LogCapture log_{"optimizers.optimizer"};
};

TEST_F(MaintenanceTest, TempCleanEmptiesTheRealFilesAndLeavesWhatIsHeldOrLinked) {
  machine_->set_admin(true);
  // TEMP, TMP and LOCALAPPDATA\Temp name one folder: it is emptied once.
  EXPECT_THAT(engine_->_temp_file_locations(), ElementsAre(kTemp, R"(C:\Windows\Temp)"));

  EXPECT_TRUE(engine_->_clean_temp_files());

  // Temp: four files, two subfolders and the junction; Windows\Temp: a file and a subfolder.
  // chrome holds its log (skipped, not counted); Discord holds a file in a subfolder, which
  // still counts.
  EXPECT_TRUE(log_.has("Cleaned 9 temp files/folders"));
  EXPECT_THAT(names_in(kTemp), UnorderedElementsAre("chrome_installer.log", "Discord Crashes"));
  EXPECT_THAT(names_in(std::string(kTemp) + R"(\Discord Crashes)"),
              UnorderedElementsAre("settings.dat"));
  EXPECT_TRUE(names_in(R"(C:\Windows\Temp)").empty());
  // The junction went, the folder it pointed to did not.
  EXPECT_THAT(names_in(R"(C:\Users\gamer\Documents)"),
              UnorderedElementsAre("Tax return 2025.xlsx", "Saves"));
}

TEST_F(MaintenanceTest, StandardUserCannotListWindowsTempSoOnlyTheirOwnFolderCounts) {
  EXPECT_TRUE(engine_->_clean_temp_files());
  EXPECT_TRUE(log_.has("Cleaned 7 temp files/folders"));
  machine_->set_admin(true);
  EXPECT_THAT(names_in(R"(C:\Windows\Temp)"), UnorderedElementsAre("MpSigStub.log", "DMI4F2.tmp"));
}

TEST_F(MaintenanceTest, EndedHolderReleasesItsFileForTheNextClean) {
  for (const auto& chrome : machine_->process_table().named("chrome.exe")) {
    machine_->process_table().end(chrome.pid);
  }
  EXPECT_TRUE(engine_->_clean_temp_files());
  EXPECT_THAT(names_in(kTemp), UnorderedElementsAre("Discord Crashes"));
}

TEST_F(MaintenanceTest, TempLocationsFollowTheEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> temp;
    std::optional<std::string> tmp;
    std::optional<std::string> local;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"same folder spelt twice",
       R"(C:\USERS\gamer\AppData\Local\Temp\)",
       kTemp,
       R"(C:\Users\gamer\AppData\Local)",
       {R"(C:\USERS\gamer\AppData\Local\Temp\)", R"(C:\Windows\Temp)"}},
      {"unset and empty skipped",
       std::nullopt,
       R"(D:\Tmp)",
       "",
       {R"(D:\Tmp)", R"(C:\Windows\Temp)"}},
      {"distinct folders in order",
       R"(D:\A)",
       R"(D:\B)",
       R"(D:\L)",
       {R"(D:\A)", R"(D:\B)", R"(D:\L\Temp)", R"(C:\Windows\Temp)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    overlay_->set_environment("TEMP", c.temp);
    overlay_->set_environment("TMP", c.tmp);
    overlay_->set_environment("LOCALAPPDATA", c.local);
    EXPECT_EQ(engine_->_temp_file_locations(), c.expected);
  }
}

TEST_F(MaintenanceTest, CacheCleanersCountOnlyLocationsThatExist) {
  EXPECT_TRUE(engine_->_clear_shader_cache());
  EXPECT_TRUE(log_.has("Cleaned 4 shader cache files/folders from 3 locations"));
  EXPECT_TRUE(names_in(R"(C:\Users\gamer\AppData\Local\D3DSCache)").empty());

  EXPECT_TRUE(engine_->_clear_game_launchers_cache());
  EXPECT_TRUE(log_.has("Cleaned 6 game launcher cache files/folders from 3 locations"));
  EXPECT_TRUE(names_in(R"(C:\Users\gamer\AppData\Local\Steam\htmlcache)").empty());

  overlay_->set_environment("LOCALAPPDATA", std::nullopt);
  overlay_->set_environment("PROGRAMDATA", "");
  EXPECT_EQ(engine_->_game_launcher_cache_locations(),
            (std::vector<std::string>{R"(C:\Users\gamer\AppData\Roaming\Steam\htmlcache)",
                                      R"(C:\Users\gamer\AppData\Roaming\Origin\Cache)",
                                      R"(C:\Users\gamer\AppData\Roaming\Battle.net\Cache)"}));
}

// A game running holds its shader cache: what stays is reported, and a clean that could
// delete nothing is no success.
TEST_F(MaintenanceTest, ShaderCleanReportsTheEntriesLeft) {
  const std::string local = R"(C:\Users\gamer\AppData\Local)";
  machine_->sandbox().rules().add({local + R"(\D3DSCache)", true, false, true});
  const FolderCleanReport partly = engine_->clear_shader_cache();
  EXPECT_EQ(partly.removed, 3);
  EXPECT_THAT(partly.left, ElementsAre(local + R"(\D3DSCache\6f2b1a9c4d3e5f70)"));
  EXPECT_TRUE(log_.has("1 shader cache entries could not be deleted"));

  // Only the held entry is there now: this time nothing could be deleted.
  EXPECT_FALSE(engine_->_clear_shader_cache());
}

TEST_F(MaintenanceTest, UpdateCacheCleanStopsEmptiesAndStartsTheService) {
  machine_->set_admin(true);
  const auto result = engine_->clean_update_cache();
  EXPECT_EQ(result, MaintenanceResult::ok("Windows Update cache cleaned successfully"));
  EXPECT_TRUE(names_in(kDownloads).empty());
  EXPECT_TRUE(machine_->service_running("wuauserv"));
  const auto history = machine_->command_history();
  EXPECT_THAT(history, ::testing::Contains(std::vector<std::string>{"sc", "stop", "wuauserv"}));
  EXPECT_EQ(history.back(), (std::vector<std::string>{"sc", "start", "wuauserv"}));
}

TEST_F(MaintenanceTest, FailedUpdateCacheCleanStillStartsTheServiceAgain) {
  machine_->set_admin(true);
  // sc answers after 11 s: the stop takes effect, the run times out.
  machine_->set_command_latency("sc", 11s);
  const auto timed_out = engine_->clean_update_cache();
  EXPECT_FALSE(timed_out.success);
  EXPECT_EQ(timed_out.error, "The wait operation timed out.");
  EXPECT_EQ(names_in(kDownloads).size(), 2u);  // nothing deleted
  EXPECT_TRUE(machine_->service_running("wuauserv"));

  machine_->set_command_latency("sc", 0ms);
  machine_->sandbox().rules().add({kDownloads, true, true, false});
  const auto unlisted = engine_->clean_update_cache();
  EXPECT_EQ(unlisted, MaintenanceResult::failed(std::string("Could not list ") + kDownloads));
  EXPECT_TRUE(machine_->service_running("wuauserv"));
}

TEST_F(MaintenanceTest, StandardUserLeavesTheUpdateCacheWhereWindowsProtectsIt) {
  EXPECT_TRUE(engine_->clean_update_cache().success);
  EXPECT_EQ(names_in(kDownloads).size(), 2u);
  EXPECT_TRUE(machine_->service_running("wuauserv"));
}

TEST_F(MaintenanceTest, NetworkResetNeedsFourOfFiveCommands) {
  struct Case {
    std::vector<std::string> failing;  // command lines that exit 1
    std::vector<std::string> timing_out;
    bool expected;
  };
  const std::vector<Case> cases = {
      {{}, {}, true},
      {{"ipconfig /release"}, {}, true},
      {{}, {"netsh winsock reset"}, true},
      {{"ipconfig /release", "ipconfig /renew"}, {}, false},
      {{"netsh int ip reset"}, {"netsh winsock reset"}, false},
  };
  machine_->set_admin(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.failing) + ::testing::PrintToString(c.timing_out));
    overlay_->on_run(
        [&](const std::vector<std::string>& args) -> std::optional<platform::RunOutcome> {
          const std::string line = fmt::format("{}", fmt::join(args, " "));
          if (std::ranges::find(c.failing, line) != c.failing.end()) {
            return platform::RunOutcome{platform::CommandOutput{1, "", ""},
                                        platform::RunError::none, ""};
          }
          if (std::ranges::find(c.timing_out, line) != c.timing_out.end()) {
            return platform::RunOutcome{std::nullopt, platform::RunError::timed_out, "timed out"};
          }
          return std::nullopt;
        });
    EXPECT_EQ(engine_->_reset_network(), c.expected);
  }
  EXPECT_TRUE(log_.has("Network reset command error: netsh winsock reset - timed out"));
  EXPECT_TRUE(log_.has("Network reset command failed: netsh int ip reset"));
}

TEST_F(MaintenanceTest, NetworkResetOnTheSimulatedPcNeedsAdministratorRights) {
  EXPECT_FALSE(engine_->_reset_network());  // only the DNS flush works for a standard user
  EXPECT_TRUE(log_.has("Network reset: 1/5 commands succeeded"));
  machine_->set_admin(true);
  EXPECT_TRUE(engine_->_reset_network());
  EXPECT_TRUE(log_.has("Network reset command succeeded: netsh int ip reset"));
}

TEST_F(MaintenanceTest, RepairProgressClimbsOnePointPerPollAndStaysAt95) {
  machine_->set_admin(true);
  machine_->script_run("sfc", {10min, 0});
  const auto start = clock_.now();
  MaintenanceResult result;
  const auto seen = progress_of(&Torvane::run_sfc_scan, result);

  ASSERT_EQ(seen.size(), 300u);  // one poll every 2 s for ten minutes
  for (int i = 0; i < 95; ++i) EXPECT_EQ(seen[i], i + 1);
  EXPECT_TRUE(std::all_of(seen.begin() + 95, seen.end(), [](int p) { return p == 95; }));
  EXPECT_EQ(clock_.now() - start, 10min);
  EXPECT_EQ(result, MaintenanceResult::ok("SFC scan completed. No integrity violations found."));
  EXPECT_TRUE(log_.has("SFC scan completed with return code 0"));
}

TEST_F(MaintenanceTest, RepairToolsPollAtTheirOwnIntervals) {
  struct Case {
    MaintenanceResult (Torvane::*operation)(const RepairProgressCallback&);
    const char* key;
    std::chrono::seconds duration;
    std::size_t polls;
    const char* message;
  };
  const std::vector<Case> cases = {
      {&Torvane::run_dism_repair, "dism restorehealth", 30s, 10,
       "Windows image health restored successfully."},
      {&Torvane::run_dism_cleanup, "dism startcomponentcleanup", 30s, 15,
       "Obsolete components removed successfully."},
      // Ending during the first wait still gives one report.
      {&Torvane::run_sfc_scan, "sfc", 1s, 1, "SFC scan completed. No integrity violations found."},
  };
  machine_->set_admin(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    machine_->script_run(c.key, {c.duration, 0});
    MaintenanceResult result;
    const auto seen = progress_of(c.operation, result);
    EXPECT_EQ(seen.size(), c.polls);
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(result, MaintenanceResult::ok(c.message));
  }
}

TEST_F(MaintenanceTest, RefusedOrFailingRepairToolIsAFailureWithItsText) {
  struct Case {
    MaintenanceResult (Torvane::*operation)(const RepairProgressCallback&);
    const char* key;
    bool admin;
    const char* error;
  };
  const std::vector<Case> cases = {
      {&Torvane::run_sfc_scan, "sfc", false,
       "You must be an administrator running a console session in order to use the sfc utility."},
      {&Torvane::run_dism_repair, "dism restorehealth", false,
       "Elevated permissions are required to run DISM. Use an elevated command prompt to "
       "complete these tasks."},
      {&Torvane::run_dism_cleanup, "dism startcomponentcleanup", false,
       "Elevated permissions are required to run DISM. Use an elevated command prompt to "
       "complete these tasks."},
      {&Torvane::run_sfc_scan, "sfc", true, "SFC scan completed. Check CBS.log for details."},
      {&Torvane::run_dism_repair, "dism restorehealth", true,
       "DISM repair completed. Check DISM.log for details."},
      {&Torvane::run_dism_cleanup, "dism startcomponentcleanup", true,
       "DISM cleanup completed. Check DISM.log for details."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.admin ? " as administrator" : " as standard user"));
    machine_->set_admin(c.admin);
    machine_->script_run(c.key, {4s, 2});
    MaintenanceResult result;
    (void)progress_of(c.operation, result);
    EXPECT_EQ(result, MaintenanceResult::failed(c.error));
  }
  EXPECT_TRUE(log_.has("DISM RestoreHealth completed with return code 740"));
}

// DISM may take an hour; one still running after three is hung and is ended.
TEST_F(MaintenanceTest, RepairToolStillRunningAfterThreeHoursIsEnded) {
  struct Case {
    std::chrono::minutes duration;
    MaintenanceResult expected;
  };
  const std::vector<Case> cases = {
      {179min, MaintenanceResult::ok("Windows image health restored successfully.")},
      {5h, MaintenanceResult::failed(
               "DISM RestoreHealth did not finish within 3 hours and was stopped")},
  };
  machine_->set_admin(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration.count());
    machine_->script_run("dism restorehealth", {c.duration, 0});
    const auto start = clock_.now();
    MaintenanceResult result;
    const auto seen = progress_of(&Torvane::run_dism_repair, result);
    EXPECT_EQ(result, c.expected);
    EXPECT_LE(clock_.now() - start, 3h + 3s);
    EXPECT_EQ(seen.back(), 95);
  }
  EXPECT_TRUE(
      log_.has("DISM RestoreHealth did not finish within 3 hours; ending it and the "
               "processes it started"));
}

TEST_F(MaintenanceTest, ScanFixesHaveTheirKeys) {
  EXPECT_TRUE(engine_->_apply_fix("clean_temp"));
  EXPECT_THAT(names_in(kTemp), UnorderedElementsAre("chrome_installer.log", "Discord Crashes"));

  EXPECT_TRUE(engine_->_apply_fix("free_memory"));
  EXPECT_EQ(machine_->process_table().find(sim::kOwnPid)->memory, 14u * 1024 * 1024);

  EXPECT_TRUE(engine_->_apply_fix("clean_disk"));
  EXPECT_EQ(machine_->command_history().back(), (std::vector<std::string>{"cleanmgr", "/d", "C:"}));

  // Without a timer tool the timer fix is known but cannot be applied.
  EXPECT_FALSE(engine_->_apply_fix("install_timer_persistence"));
  EXPECT_TRUE(log_.has("TimerResolution not available"));
}

}  // namespace
}  // namespace optimizers

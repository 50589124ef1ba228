// The Debloat app packages, Xbox, OneDrive, Copilot and Recall switches on the simulated PC,
// the bloatware probe and the ladders by which the restorers put things back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizers/switch_case.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using test_support::SwitchCase;

constexpr const char* kRepository =
    R"(SOFTWARE\Classes\Local Settings\Software\Microsoft\Windows\CurrentVersion\AppModel\Repository\Packages)";
constexpr const char* kBingNews = "Microsoft.BingNews_4.55.62231.0_x64__8wekyb3d8bbwe";
constexpr const char* kOneDrivePolicy =
    R"(SOFTWARE\Wow6432Node\Policies\Microsoft\Windows\OneDrive)";
constexpr const char* kOneDriveExe =
    R"(C:\Users\gamer\AppData\Local\Microsoft\OneDrive\OneDrive.exe)";
constexpr const char* kWinget = R"(C:\Users\gamer\AppData\Local\Microsoft\WindowsApps\winget.exe)";
constexpr std::array<const char*, 2> kSetups = {R"(C:\Windows\System32\OneDriveSetup.exe)",
                                                R"(C:\Windows\SysWOW64\OneDriveSetup.exe)"};

class DebloatSwitchTest : public test_support::SwitchCaseTest {};

TEST_P(DebloatSwitchTest, AppliesAndRestoresAsAdministrator) {
  applies_and_restores_as_administrator();
}

TEST_P(DebloatSwitchTest, StandardUserQueuesUntilOnePromptIsAccepted) {
  standard_user_queues_until_one_prompt();
}

// Package steps never queue: a standard user removes and reinstalls the user's own packages.
// The user policy keys of Copilot and Recall are writable only with administrator rights.
INSTANTIATE_TEST_SUITE_P(
    Debloat, DebloatSwitchTest,
    ::testing::Values(
        SwitchCase{"remove_bloatware", false, true, 0, {}, true},
        SwitchCase{"disable_xbox",
                   true,
                   true,
                   4,
                   {"sc stop XblAuthManager & sc config XblAuthManager start= disabled"},
                   true},
        SwitchCase{
            "disable_onedrive",
            false,
            true,
            1,
            {R"(reg add "HKLM\SOFTWARE\Wow6432Node\Policies\Microsoft\Windows\OneDrive" /v "DisableFileSyncNGSC" /t REG_DWORD /d 1)"},
            true},
        SwitchCase{"disable_copilot", false, false, 0, {}, false},
        SwitchCase{"disable_recall", false, false, 0, {}, false}),
    test_support::case_name);

class AppPackagesTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    machine_->set_admin(true);
  }

  bool user_has(std::string_view name) {
    for (const auto& key :
         machine_->raw_registry().subkeys(Hive::current_user, kRepository).value) {
      if (key.starts_with(std::string(name) + "_")) return true;
    }
    return false;
  }

  int winget_runs() {
    int n = 0;
    for (const auto& args : machine_->command_history()) n += args[0] == kWinget;
    return n;
  }

  void replace_packages(std::vector<std::string> full_names) {
    (void)machine_->raw_registry().delete_tree(Hive::current_user, kRepository);
    for (const auto& name : full_names) {
      ASSERT_EQ(machine_->raw_registry().create_key(Hive::current_user,
                                                    std::string(kRepository) + "\\" + name),
                platform::RegStatus::ok);
    }
  }
};

TEST_F(AppPackagesTest, BloatwareProbeReadsTheUsersPackageRepository) {
  EXPECT_FALSE(engine_->_is_bloatware_removed());
  replace_packages({"Microsoft.WindowsStore_22311.1401.5.0_x64__8wekyb3d8bbwe",
                    "Microsoft.BingFinance_4.53.0.0_x64__8wekyb3d8bbwe"});
  EXPECT_TRUE(engine_->_is_bloatware_removed());
  replace_packages({"Microsoft.ZuneVideo_10.0_x64__8wekyb3d8bbwe"});
  EXPECT_FALSE(engine_->_is_bloatware_removed());
  replace_packages({"Microsoft.zunevideo_10.0_x64__8wekyb3d8bbwe"});  // markers match by case
  EXPECT_TRUE(engine_->_is_bloatware_removed());

  ASSERT_EQ(machine_->raw_registry().delete_tree(Hive::current_user, kRepository),
            platform::RegStatus::ok);
  EXPECT_TRUE(engine_->_is_bloatware_removed());

  machine_->set_admin(false);
  replace_packages({"Microsoft.WindowsStore_22311.1401.5.0_x64__8wekyb3d8bbwe"});
  machine_->deny_user_writes(kRepository);
  EXPECT_FALSE(engine_->_is_bloatware_removed());
}

TEST_F(AppPackagesTest, RemovalTakesListedNamesAndPatternsAndKeepsTheRest) {
  EXPECT_TRUE(engine_->_remove_bloatware());
  for (const char* gone :
       {"Microsoft.BingNews", "microsoft.windowscommunicationsapps", "SpotifyAB.SpotifyMusic",
        "king.com.CandyCrushSaga", "4DF9E0F8.Netflix"}) {
    EXPECT_FALSE(user_has(gone)) << gone;
  }
  for (const char* kept :
       {"Microsoft.WindowsStore", "Microsoft.WindowsCalculator", "Microsoft.XboxGamingOverlay"}) {
    EXPECT_TRUE(user_has(kept)) << kept;
  }
  EXPECT_FALSE(machine_->app_store().provisioned().contains(kBingNews));
}

TEST_F(AppPackagesTest, RestoreLadder) {
  struct Row {
    const char* name;
    std::function<void(sim::Machine&)> setup;
    bool answer;
    bool bing_news_back;
    int winget_runs;
  };
  const std::vector<Row> rows = {
      {"another account still has it",
       [](sim::Machine& m) { m.app_store().set_other_users({kBingNews}); }, true, true, 16},
      {"winget installs from the Store", [](sim::Machine&) {}, true, true, 17},
      {"winget fails for one package",
       [](sim::Machine& m) {
         m.app_store().set_winget_outcome("9WZDNCRFHVFW", {1, "boom", {}, false});
       },
       true, false, 17},
      {"winget missing", [](sim::Machine& m) { ASSERT_TRUE(m.files().remove_file(kWinget)); },
       false, false, 0},
      {"winget hangs and is ended",
       [](sim::Machine& m) {
         for (const auto& [id, package] : m.app_store().catalogue()) {
           m.app_store().set_winget_outcome(id, sim::WingetOutcome::hang());
         }
       },
       false, false, 17},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(engine_->_remove_bloatware());
    row.setup(*machine_);
    const int before = winget_runs();
    EXPECT_EQ(engine_->_restore_bloatware(), row.answer);
    EXPECT_EQ(user_has("Microsoft.BingNews"), row.bing_news_back);
    EXPECT_EQ(winget_runs() - before, row.winget_runs);
  }
}

TEST_F(AppPackagesTest, StandardUserRestoresThroughWingetOnly) {
  machine_->set_admin(false);
  ASSERT_TRUE(engine_->_remove_bloatware());
  EXPECT_TRUE(machine_->app_store().provisioned().contains(kBingNews));
  EXPECT_TRUE(engine_->_restore_bloatware());
  EXPECT_EQ(winget_runs(), 17);
  EXPECT_FALSE(engine_->_is_bloatware_removed());
}

TEST_F(AppPackagesTest, XboxServicesAreDisabledAndRestoredToAutomaticStart) {
  EXPECT_TRUE(engine_->_disable_xbox_services());
  EXPECT_EQ(read(Hive::local_machine, R"(SYSTEM\CurrentControlSet\Services\XboxGipSvc)", "Start"),
            RegValue::dword(4));
  EXPECT_FALSE(user_has("Microsoft.XboxGamingOverlay"));
  EXPECT_TRUE(engine_->_restore_xbox_services());
  EXPECT_EQ(read(Hive::local_machine, R"(SYSTEM\CurrentControlSet\Services\XblGameSave)", "Start"),
            RegValue::dword(2));
  EXPECT_FALSE(user_has("Microsoft.XboxGamingOverlay"));
}

TEST_F(AppPackagesTest, DisablingOneDriveEndsUninstallsAndBlocksIt) {
  ASSERT_FALSE(machine_->process_table().named("OneDrive.exe").empty());
  EXPECT_TRUE(engine_->_disable_onedrive());
  EXPECT_TRUE(machine_->process_table().named("OneDrive.exe").empty());
  EXPECT_FALSE(machine_->files().is_file(kOneDriveExe));
  EXPECT_FALSE(
      read(Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Run)", "OneDrive"));
  EXPECT_EQ(read(Hive::local_machine, kOneDrivePolicy, "DisableFileSyncNGSC"), RegValue::dword(1));
}

TEST_F(AppPackagesTest, OneDriveNotInstalledReadsAsDisabled) {
  ASSERT_TRUE(machine_->files().remove_file(kOneDriveExe));
  EXPECT_TRUE(engine_->_check_onedrive_disabled());
}

TEST_F(AppPackagesTest, OneDriveRestoreLadder) {
  struct Row {
    const char* name;
    std::function<void(sim::Machine&)> setup;
    bool installed_after;
    bool store_opened;
  };
  const auto no_setup = [](sim::Machine& m) {
    for (const char* setup : kSetups) ASSERT_TRUE(m.files().remove_file(setup));
  };
  const std::vector<Row> rows = {
      {"setup program reinstalls", [](sim::Machine&) {}, true, false},
      {"winget installs", no_setup, true, false},
      {"winget hangs and is ended, the Store opens",
       [no_setup](sim::Machine& m) {
         no_setup(m);
         m.app_store().set_winget_outcome("Microsoft.OneDrive", sim::WingetOutcome::hang());
       },
       false, true},
      {"winget missing, the Store opens",
       [no_setup](sim::Machine& m) {
         no_setup(m);
         ASSERT_TRUE(m.files().remove_file(kWinget));
       },
       false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(engine_->_disable_onedrive());
    row.setup(*machine_);
    EXPECT_TRUE(engine_->_restore_onedrive());
    EXPECT_FALSE(read(Hive::local_machine, kOneDrivePolicy, "DisableFileSyncNGSC"));
    EXPECT_EQ(machine_->files().is_file(kOneDriveExe), row.installed_after);
    bool store = false;
    for (const auto& args : machine_->command_history()) {
      store = store || (args.size() > 1 && args[0] == "start" &&
                        args.back() == "ms-windows-store://pdp/?productid=9WZDNCRFJ1P3");
    }
    EXPECT_EQ(store, row.store_opened);
  }
}

TEST_F(AppPackagesTest, BlockedButInstalledOneDriveIsUnblockedAndStarted) {
  ASSERT_EQ(machine_->raw_registry().write(Hive::local_machine, kOneDrivePolicy,
                                           "DisableFileSyncNGSC", RegValue::dword(1)),
            platform::RegStatus::ok);
  for (const auto& p : machine_->process_table().named("OneDrive.exe"))
    machine_->process_table().end(p.pid);
  EXPECT_TRUE(engine_->_check_onedrive_disabled());
  EXPECT_TRUE(engine_->_restore_onedrive());
  EXPECT_FALSE(engine_->_check_onedrive_disabled());
  const auto running = machine_->process_table().named("OneDrive.exe");
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].parent_pid, sim::kExplorerPid);
}

}  // namespace
}  // namespace optimizers

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support/engine_fixture.h"
#include "test_support/log_capture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using ::testing::ElementsAre;

constexpr const char* kRun = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kApproved =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr const char* kStartup =
    R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)";

std::vector<std::uint8_t> approval(std::uint8_t state) {
  std::vector<std::uint8_t> bytes(12, 0);
  bytes[0] = state;
  return bytes;
}

class StartupAppsTest : public test_support::EngineTest {
 protected:
  // No Run value in either hive and no file in the Startup folder.
  void clear_startup() {
    auto& raw = machine_->raw_registry();
    for (const Hive hive : {Hive::current_user, Hive::local_machine}) {
      (void)raw.delete_tree(hive, kRun);
      (void)raw.create_key(hive, kRun);
    }
    const auto entries = machine_->files().list_directory(kStartup).value();
    for (const auto& entry : entries) {
      (void)machine_->files().remove_file(std::string(kStartup) + "\\" + entry.name);
    }
  }

  void run_value(Hive hive, const std::string& name, const std::string& command) {
    ASSERT_EQ(machine_->raw_registry().write(hive, kRun, name, RegValue::sz(command)),
              platform::RegStatus::ok);
  }

  void startup_file(const std::string& name) {
    ASSERT_TRUE(machine_->files().write_file(std::string(kStartup) + "\\" + name, "shortcut"));
  }

  std::optional<StartupApp> listed(const std::string& name, const std::string& location) {
    for (auto& app : engine_->get_startup_apps()) {
      if (app.name == name && app.location == location) return app;
    }
    return std::nullopt;
  }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& app : engine_->get_startup_apps()) out.push_back(app.name);
    return out;
  }
};

TEST_F(StartupAppsTest, FreshPcListsBothHivesAndTheStartupFolderDisableFirst) {
  const auto apps = engine_->get_startup_apps();
  std::vector<std::tuple<std::string, std::string, bool, std::string>> rows;
  for (const auto& app : apps)
    rows.emplace_back(app.name, app.location, app.enabled, app.recommendation);
  EXPECT_THAT(rows,
              ElementsAre(std::tuple("Discord", "HKCU_Run", true, "disable"),
                          std::tuple("EpicGamesLauncher", "HKCU_Run", true, "disable"),
                          std::tuple("MicrosoftEdgeAutoLaunch_5A1B9C3D7E2F40618A9B0C1D2E3F4A5B",
                                     "HKCU_Run", true, "disable"),
                          std::tuple("OneDrive", "HKCU_Run", true, "disable"),
                          std::tuple("Slack", "StartupFolder", false, "disable"),
                          std::tuple("Spotify", "HKCU_Run", false, "disable"),
                          std::tuple("Steam", "HKCU_Run", true, "disable"),
                          std::tuple("Logitech G HUB", "StartupFolder", true, "keep"),
                          std::tuple("Rainmeter", "StartupFolder", true, "neutral"),
                          std::tuple("RtkAudUService", "HKLM_Run", true, "keep"),
                          std::tuple("SecurityHealth", "HKLM_Run", true, "keep")));
  const auto health = listed("SecurityHealth", "HKLM_Run").value();
  EXPECT_EQ(health.path, R"(%windir%\system32\SecurityHealthSystray.exe)");
  EXPECT_EQ(health.hive, Hive::local_machine);
  EXPECT_EQ(health.key_path, kRun);
}

TEST_F(StartupAppsTest, OnlyApprovalByteThreeMarksAnEntryDisabled) {
  struct Case {
    const char* name;
    std::optional<RegValue> value;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"no value", std::nullopt, true},
      {"2 and zeros", RegValue::binary(approval(2)), true},
      {"3 and zeros", RegValue::binary(approval(3)), false},
      {"3 alone", RegValue::binary({3}), false},
      {"3 and a time stamp",
       RegValue::binary({3, 0, 0, 0, 0x80, 0x3c, 0x1f, 0x6e, 0x2b, 0x4a, 0xdb, 1}), false},
      {"6", RegValue::binary(approval(6)), true},
      {"7", RegValue::binary(approval(7)), true},
      {"empty", RegValue::binary({}), true},
      {"a DWORD 3", RegValue::dword(3), true},
  };
  run_value(Hive::current_user, "Tool", R"(C:\Tools\tool.exe)");
  auto& raw = machine_->raw_registry();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)raw.delete_value(Hive::current_user, kApproved, "Tool");
    if (c.value) {
      ASSERT_EQ(raw.write(Hive::current_user, kApproved, "Tool", *c.value),
                platform::RegStatus::ok);
    }
    EXPECT_EQ(listed("Tool", "HKCU_Run").value().enabled, c.enabled);
  }
}

TEST_F(StartupAppsTest, UserApprovalOfANameDisablesTheMachineEntryToo) {
  ASSERT_EQ(machine_->raw_registry().write(Hive::current_user, kApproved, "rtkauduservice",
                                           RegValue::binary(approval(3))),
            platform::RegStatus::ok);
  EXPECT_FALSE(listed("RtkAudUService", "HKLM_Run").value().enabled);
}

TEST_F(StartupAppsTest, SwitchingARegistryEntryWritesOnlyItsApprovalValue) {
  const auto discord = listed("Discord", "HKCU_Run").value();
  const auto command = read(Hive::current_user, kRun, "Discord");

  EXPECT_EQ(engine_->set_startup_app_enabled(discord, false),
            (StartupSwitchResult{true, "Disabled Discord"}));
  EXPECT_EQ(read(Hive::current_user, kApproved, "Discord"), RegValue::binary(approval(3)));
  EXPECT_FALSE(listed("Discord", "HKCU_Run").value().enabled);

  EXPECT_EQ(engine_->set_startup_app_enabled(discord, true),
            (StartupSwitchResult{true, "Enabled Discord"}));
  EXPECT_EQ(read(Hive::current_user, kApproved, "Discord"), RegValue::binary(approval(2)));
  EXPECT_EQ(read(Hive::current_user, kRun, "Discord"), command);

  // Spotify was switched off in Windows' own settings; enabling it writes 2 and zeros.
  EXPECT_TRUE(
      engine_->set_startup_app_enabled(listed("Spotify", "HKCU_Run").value(), true).success);
  EXPECT_EQ(read(Hive::current_user, kApproved, "Spotify"), RegValue::binary(approval(2)));
}

TEST_F(StartupAppsTest, MachineEntryNeedsAdministratorRightsAndAnApprovalKey) {
  const auto realtek = listed("RtkAudUService", "HKLM_Run").value();
  EXPECT_EQ(engine_->set_startup_app_enabled(realtek, false),
            (StartupSwitchResult{false, "Permission denied - run as administrator"}));
  EXPECT_FALSE(SystemAccess::has_pending_elevated());  // nothing is queued

  machine_->set_admin(true);
  EXPECT_TRUE(engine_->set_startup_app_enabled(realtek, false).success);
  EXPECT_EQ(read(Hive::local_machine, kApproved, "RtkAudUService"), RegValue::binary(approval(3)));

  ASSERT_EQ(machine_->raw_registry().delete_tree(Hive::current_user, kApproved),
            platform::RegStatus::ok);
  EXPECT_EQ(engine_->set_startup_app_enabled(listed("Steam", "HKCU_Run").value(), false),
            (StartupSwitchResult{false, "[WinError 2] The system cannot find the file specified"}));
}

TEST_F(StartupAppsTest, StartupFolderFileIsSwitchedByRenamingIt) {
  clear_startup();
  startup_file("Spotify.lnk");
  const std::string link = std::string(kStartup) + R"(\Spotify.lnk)";
  auto spotify = listed("Spotify", "StartupFolder").value();
  EXPECT_EQ(spotify, (StartupApp{"Spotify", link, "StartupFolder", true, "disable", std::nullopt,
                                 std::nullopt}));

  EXPECT_EQ(engine_->set_startup_app_enabled(spotify, false),
            (StartupSwitchResult{true, "Disabled Spotify"}));
  EXPECT_TRUE(machine_->files().is_file(link + ".disabled"));
  EXPECT_FALSE(machine_->files().is_file(link));
  spotify = listed("Spotify", "StartupFolder").value();
  EXPECT_FALSE(spotify.enabled);
  EXPECT_EQ(spotify.path, link);

  const auto summary = engine_->disable_recommended_startup_apps();
  EXPECT_EQ(summary.disabled_count, 0);
  EXPECT_TRUE(summary.details.empty());

  EXPECT_EQ(engine_->set_startup_app_enabled(spotify, true),
            (StartupSwitchResult{true, "Enabled Spotify"}));
  EXPECT_TRUE(machine_->files().is_file(link));
  EXPECT_EQ(engine_->set_startup_app_enabled(spotify, true),
            (StartupSwitchResult{false, "File not found"}));
}

TEST_F(StartupAppsTest, StartupFileNamesLoseTheirShortcutEndingsAndTimerLaunchersStayHidden) {
  clear_startup();
  for (const char* file : {"Tool.url", "Odd.lnk.url.lnk", "Torvane_Timer.vbs", "TORVANE_TIMER.BAT",
                           "settimerresolution.LNK", "SetTimerResolution.vbs", "notes.txt"}) {
    startup_file(file);
  }
  ASSERT_TRUE(machine_->sandbox().make_directories(std::string(kStartup) + R"(\Folder.lnk)"));
  EXPECT_THAT(names(), ElementsAre("notes.txt", "Odd", "Tool"));
}

TEST_F(StartupAppsTest, RecommendationTakesTheFirstListThatMatchesNameOrPath) {
  struct Case {
    const char* name;
    const char* path;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"SteamAudio", "", "disable"},  // audio is a keep word, but disable is tested first
      {"Helper", R"(C:\Program Files\AMD\helper.exe)", "keep"},
      {"Tool", R"(C:\Camden\tool.exe)", "keep"},  // "amd" inside a longer word
      {"RealtekHD", R"(C:\Games\steam\hd.exe)", "disable"},
      {"DISCORD", "", "disable"},
      {"KnowledgeBase", "", "disable"},  // "edge" inside a longer word
      {"NVIDIA Share", "", "keep"},
      {"Intel Graphics Command Center", "", "keep"},
      {"Foo", "", "neutral"},
      {"Foo", R"(C:\Foo\foo.exe --quiet)", "neutral"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Torvane::_get_startup_recommendation(c.name, c.path), c.expected)
        << c.name << " " << c.path;
  }
  EXPECT_EQ(Torvane::STARTUP_SAFE_TO_DISABLE.size(), 36u);
  EXPECT_EQ(Torvane::STARTUP_SAFE_TO_DISABLE.front(), "spotify");
  EXPECT_EQ(Torvane::STARTUP_SAFE_TO_DISABLE.back(), "msedge");
  EXPECT_EQ(Torvane::STARTUP_KEEP_ENABLED.size(), 15u);
  EXPECT_EQ(Torvane::STARTUP_KEEP_ENABLED.front(), "nvidia");
  EXPECT_EQ(Torvane::STARTUP_KEEP_ENABLED.back(), "steelseries");
}

TEST_F(StartupAppsTest, SortPutsDisableFirstThenNamesWithTiesInTheOrderFound) {
  clear_startup();
  startup_file("beta.lnk");
  run_value(Hive::current_user, "zeta", R"(C:\z.exe)");
  run_value(Hive::current_user, "Alpha", R"(C:\user\a.exe)");
  run_value(Hive::current_user, "Zoom", R"(C:\zoom.exe)");
  run_value(Hive::local_machine, "alpha", R"(C:\machine\a.exe)");
  startup_file("alpha.lnk");
  const auto apps = engine_->get_startup_apps();
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& app : apps) order.emplace_back(app.name, app.location);
  EXPECT_THAT(order,
              ElementsAre(std::pair("Zoom", "HKCU_Run"), std::pair("Alpha", "HKCU_Run"),
                          std::pair("alpha", "HKLM_Run"), std::pair("alpha", "StartupFolder"),
                          std::pair("beta", "StartupFolder"), std::pair("zeta", "HKCU_Run")));
}

TEST_F(StartupAppsTest, DisableRecommendedSwitchesEnabledOnesAndReportsEachOutcome) {
  run_value(Hive::local_machine, "Dropbox",
            R"("C:\Program Files\Dropbox\Dropbox.exe" /systemstartup)");
  const auto summary = engine_->disable_recommended_startup_apps();
  EXPECT_EQ(summary.disabled_count, 5);
  EXPECT_EQ(summary.failed_count, 1);
  EXPECT_THAT(
      summary.details,
      ElementsAre(StartupDisableDetail{"Discord", true, std::nullopt, "HKCU_Run"},
                  StartupDisableDetail{"Dropbox", false, "Permission denied - run as administrator",
                                       "HKLM_Run"},
                  StartupDisableDetail{"EpicGamesLauncher", true, std::nullopt, "HKCU_Run"},
                  StartupDisableDetail{"MicrosoftEdgeAutoLaunch_5A1B9C3D7E2F40618A9B0C1D2E3F4A5B",
                                       true, std::nullopt, "HKCU_Run"},
                  StartupDisableDetail{"OneDrive", true, std::nullopt, "HKCU_Run"},
                  StartupDisableDetail{"Steam", true, std::nullopt, "HKCU_Run"}));

  clear_startup();
  const auto nothing = engine_->disable_recommended_startup_apps();
  EXPECT_EQ(nothing.disabled_count, 0);
  EXPECT_EQ(nothing.failed_count, 0);
  EXPECT_TRUE(nothing.details.empty());
  EXPECT_TRUE(engine_->get_startup_apps().empty());
}

TEST_F(StartupAppsTest, ScanFixKeyCarriesTheEntryAsJson) {
  test_support::LogCapture log("optimizers.optimizer");
  const auto steam = listed("Steam", "HKCU_Run").value();
  nlohmann::ordered_json record = steam;
  EXPECT_EQ(record.dump(),
            R"({"name":"Steam","path":"\"C:\\Program Files (x86)\\Steam\\steam.exe\" -silent",)"
            R"("location":"HKCU_Run","enabled":true,"recommendation":"disable","hive":2147483649,)"
            R"("key_path":"Software\\Microsoft\\Windows\\CurrentVersion\\Run"})");
  nlohmann::ordered_json folder_entry = listed("Rainmeter", "StartupFolder").value();
  EXPECT_TRUE(folder_entry["hive"].is_null());
  EXPECT_TRUE(folder_entry["key_path"].is_null());

  EXPECT_TRUE(engine_->_apply_fix("startup_app_disable:" + record.dump()));
  EXPECT_TRUE(log.has("Disabled startup app 'Steam': Disabled Steam"));
  EXPECT_FALSE(listed("Steam", "HKCU_Run").value().enabled);

  for (const char* broken :
       {"startup_app_disable:{not json", R"(startup_app_disable:{"name":"Steam"})",
        "startup_app_disable:[1,2]"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(engine_->_apply_fix(broken));
  }
  const std::vector<nlohmann::json> issues = {
      nlohmann::json{{"title", "Startup: Discord"},
                     {"fixable", true},
                     {"fix_action", "startup_app_disable:{oops"}}};
  const auto result = engine_->optimize_all(issues);
  EXPECT_THAT(result.errors, ElementsAre("Startup: Discord"));
}

}  // namespace
}  // namespace optimizers

#include "utils/issue_catalogue.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "optimizers/optimizer.h"
#include "utils/json_io.h"

namespace utils {
namespace {

// Every catalogue key is a fix key the engine knows, so an issue never reaches the engine's
// "Unknown action" branch.
TEST(IssueCatalogue, EveryRowIsAKnownEngineFixWithATitle) {
  std::set<std::string_view> keys;
  const auto check = [&](const IssueRow& row) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_NE(optimizers::find_fix(row.key), nullptr) << row.key;
    EXPECT_FALSE(row.title.empty());
    EXPECT_TRUE(row.severity == "low" || row.severity == "medium" || row.severity == "high")
        << row.key;
  };
  for (const auto& row : QUICK_OPTIONS) check(row);
  for (const auto& row : FULL_OPTIONS) check(row);
  for (const auto& row : DEBLOAT_REVERSIBLE_OPTIONS) check(row);
  for (const auto action : {kFixFreeMemory, kFixCleanDisk, kFixCleanTemp}) {
    EXPECT_NE(optimizers::find_fix(action), nullptr) << action;
  }
  EXPECT_EQ(DEBLOAT_REVERSIBLE_OPTIONS[7].key, "disable_copilot");
  EXPECT_EQ(DEBLOAT_REVERSIBLE_OPTIONS[8].key, "disable_recall");
}

TEST(IssueCatalogue, StartupFixCarriesTheEntryAsOneLineOfAsciiJson) {
  const Issue issue =
      startup_issue({.name = "Caf\xC3\xA9 Sync",
                     .path = R"("C:\Program Files\Café\sync.exe" --tray)",
                     .location = "HKCU_Run",
                     .enabled = true,
                     .recommendation = "disable",
                     .hive = platform::Hive::current_user,
                     .key_path = R"(Software\Microsoft\Windows\CurrentVersion\Run)"});
  EXPECT_EQ(issue.title, "Startup: Caf\xC3\xA9 Sync");
  EXPECT_EQ(issue.fix_action,
            R"(startup_app_disable:{"name": "Caf\u00e9 Sync", )"
            R"("path": "\"C:\\Program Files\\Caf\u00e9\\sync.exe\" --tray", )"
            R"("location": "HKCU_Run", "enabled": true, "recommendation": "disable", )"
            R"("hive": 2147483649, )"
            R"("key_path": "Software\\Microsoft\\Windows\\CurrentVersion\\Run"})");
  EXPECT_EQ(issue.category, "quick");

  const Issue folder = startup_issue(
      {.name = "Spotify", .path = R"(C:\S\Spotify.lnk)", .location = "StartupFolder"});
  EXPECT_TRUE(folder.fix_action.ends_with(R"("hive": null, "key_path": null})"));
}

TEST(IssueCatalogue, TheMachineHiveIsStoredUnsignedAndReadBack) {
  const Issue issue = startup_issue({.name = "Steam",
                                     .path = "steam.exe",
                                     .location = "HKLM_Run",
                                     .recommendation = "disable",
                                     .hive = platform::Hive::local_machine,
                                     .key_path = "Run"});
  EXPECT_NE(issue.fix_action.find(R"("hive": 2147483650)"), std::string::npos);
  const auto json =
      nlohmann::ordered_json::parse(issue.fix_action.substr(kStartupFixPrefix.size()));
  EXPECT_EQ(optimizers::startup_app_from_json(json)->hive, platform::Hive::local_machine);
}

struct ThresholdCase {
  double value;
  std::string title;  // empty: no issue
  std::string description;
};

TEST(IssueCatalogue, ResourceIssuesAtTheirBoundaries) {
  const ThresholdCase memory[] = {
      {80.1, "High Memory Usage", "RAM usage at 80%. Close background apps."},
      {80.0, "Moderate Memory Usage", "RAM usage at 80%. Consider closing some apps."},
      {65.5, "Moderate Memory Usage", "RAM usage at 66%. Consider closing some apps."},
      {65.0, "", ""},
  };
  for (const auto& c : memory) {
    const auto issues = memory_issues(c.value);
    ASSERT_EQ(issues.size(), c.title.empty() ? 0u : 1u) << c.value;
    if (c.title.empty()) continue;
    EXPECT_EQ(issues[0].title, c.title);
    EXPECT_EQ(issues[0].description, c.description);
    EXPECT_EQ(issues[0].fix_action, "free_memory");
  }
  const double gib = 1073741824.0;
  const ThresholdCase disk[] = {
      {9.9, "Critical Disk Space", "Only 24.2 GB free. Games may fail to load."},
      {10.0, "Low Disk Space", "24.2 GB free. Consider cleaning up."},
      {20.0, "", ""},
  };
  for (const auto& c : disk) {
    const auto issues = disk_issues(c.value, 24.25 * gib);
    ASSERT_EQ(issues.size(), c.title.empty() ? 0u : 1u) << c.value;
    if (c.title.empty()) continue;
    EXPECT_EQ(issues[0].title, c.title);
    EXPECT_EQ(issues[0].description, c.description);
  }
  const double mib = 1048576.0;
  EXPECT_TRUE(temp_issues(500 * mib).empty());
  const auto temp = temp_issues(512.5 * mib);
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_EQ(temp[0].description, "Temp folder has 512 MB. Cleaning recommended.");
  EXPECT_EQ(temp[0].severity, "low");
}

TEST(IssueCatalogue, IssueRecordKeepsItsSixKeysInOrder) {
  nlohmann::ordered_json json = timer_issue();
  EXPECT_EQ(dump_json_line(json),
            R"({"title": "Timer Resolution Sleep Precision", )"
            R"("description": "Install Persist for permanent timer optimization.", )"
            R"("severity": "medium", "category": "timer", "fixable": true, )"
            R"("fix_action": "install_timer_persistence"})");
}

}  // namespace
}  // namespace utils

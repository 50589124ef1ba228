#include "utils/scanner.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "test_support/engine_fixture.h"
#include "test_support/log_capture.h"
#include "utils/scoring.h"
#include "utils/timer_resolution.h"

namespace utils {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTemp = R"(C:\Users\gamer\AppData\Local\Temp)";
constexpr const char* kStartup =
    R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)";

std::set<std::string> fix_actions(const ScanResult& result, std::string_view category) {
  std::set<std::string> actions;
  for (const auto& issue : result.issues) {
    if (issue.category == category && !is_startup_issue(issue)) actions.insert(issue.fix_action);
  }
  return actions;
}

template <std::size_t N>
std::set<std::string> not_in_force(const SwitchStates& states,
                                   const std::array<IssueRow, N>& table) {
  std::set<std::string> keys;
  for (const auto& row : table) {
    const auto it = states.find(row.key);
    if (it == states.end() || !it->second) keys.insert(std::string(row.key));
  }
  return keys;
}

int count_of(const ScanResult& result, bool (*matches)(const Issue&)) {
  return static_cast<int>(std::ranges::count_if(result.issues, matches));
}

// The gaming score over a scan's own issue list: 78 plus what is in force, less what to disable.
int formula_over(const ScanResult& result) {
  const auto open_in = [&](std::string_view category) {
    return static_cast<int>(std::ranges::count_if(result.issues, [&](const Issue& issue) {
      return issue.category == category && !is_startup_issue(issue);
    }));
  };
  const int quick_on = QUICK_TOTAL - open_in("quick");
  const int full_on = FULL_TOTAL - open_in("full");
  const int timer = open_in("timer") == 0 ? 2 : 0;
  const int startup = count_of(result, [](const Issue& issue) { return is_startup_issue(issue); });
  const int units = 78 * 558 + 310 * quick_on + 180 * full_on + (timer - startup) * 558;
  return std::clamp(units, 0, 100 * 558) / 558;
}

class ScannerTest : public test_support::EngineTest {
 protected:
  ScanProbes probes() {
    return engine_probes(*engine_, [this] { return timer_persistence_.load(); });
  }
  ScanResult scan(ScanProbes with) { return SystemScanner(std::move(with), *machine_).scan(); }
  ScanResult scan() { return scan(probes()); }

  std::atomic<bool> timer_persistence_{false};
};

TEST_F(ScannerTest, FreshPcListsEveryTweakNotInForceWithItsFixKey) {
  const auto quick = engine_->get_quick_optimize_states();
  const auto full = engine_->get_full_optimize_states();
  const auto debloat = engine_->get_nuclear_service_states();
  const ScanResult result = scan();

  EXPECT_EQ(fix_actions(result, "quick"), not_in_force(quick, QUICK_OPTIONS));
  EXPECT_EQ(fix_actions(result, "full"), not_in_force(full, FULL_OPTIONS));
  EXPECT_EQ(fix_actions(result, "debloat"), not_in_force(debloat, DEBLOAT_REVERSIBLE_OPTIONS));
  EXPECT_EQ(fix_actions(result, "timer"), std::set<std::string>{"install_timer_persistence"});
  // Enabled entries recommended for disabling, in the engine's order; Spotify is switched off
  // already and Slack's shortcut is disabled, so neither is raised.
  std::vector<std::string> expected_startup;
  for (const auto& app : engine_->get_startup_apps()) {
    if (app.enabled && app.recommendation == "disable") expected_startup.push_back(app.name);
  }
  std::vector<std::string> startup;
  for (const auto& issue : result.issues) {
    if (is_startup_issue(issue)) startup.push_back(issue.title.substr(9));
  }
  EXPECT_EQ(startup, expected_startup);
  EXPECT_TRUE(std::ranges::find(startup, "Discord") != startup.end());
  EXPECT_TRUE(std::ranges::find(startup, "Spotify") == startup.end());
  EXPECT_EQ(result.overall_score, formula_over(result));
  EXPECT_EQ(result.overall_score, calculate_score_from_remaining_issues(result.issues));
  EXPECT_EQ(result.debloat_applied,
            std::ranges::any_of(debloat, [](const auto& state) { return state.second; }));
}

TEST_F(ScannerTest, ItsOwnTimerToolTellsWhetherThePersistenceIsInstalled) {
  machine_->set_admin(true);
  SystemScanner scanner(*engine_, *machine_);
  const ScanResult before = scanner.scan();
  EXPECT_EQ(fix_actions(before, "timer"), std::set<std::string>{"install_timer_persistence"});
  ASSERT_TRUE(TimerResolution(*machine_).install_with_persistence(0.5).first);
  const ScanResult after = scanner.scan();
  EXPECT_TRUE(fix_actions(after, "timer").empty());
  EXPECT_EQ(after.overall_score, before.overall_score + 2);
}

TEST_F(ScannerTest, IssueCountLeavesOutDebloatRowsButTheBloatwareRemoval) {
  const ScanResult result = scan();
  int expected = 0;
  for (const auto& issue : result.issues) {
    expected += issue.category != "debloat" || issue.fix_action == "remove_bloatware";
  }
  EXPECT_EQ(result.issue_count, expected);
  EXPECT_TRUE(std::ranges::any_of(
      result.issues, [](const Issue& issue) { return issue.fix_action == "remove_bloatware"; }));
}

TEST_F(ScannerTest, ScoreFollowsTheFormulaAfterCoupledFixesAreApplied) {
  // Game Bar and its presence writer, search indexing and Windows Search, and the two TCP
  // tweaks touch shared settings: a rescan counts whatever each fix put in force.
  for (const char* key : {"quick_gamebar", "services_search_indexing", "quick_tcp", "quick_power",
                          "disable_search", "network_tcp_advanced"}) {
    ASSERT_TRUE(engine_->_apply_fix(key)) << key;
  }
  (void)engine_->_flush_elevated_operations();
  timer_persistence_ = true;
  const ScanResult result = scan();
  EXPECT_EQ(result.overall_score, formula_over(result));
  EXPECT_TRUE(fix_actions(result, "timer").empty());
  EXPECT_TRUE(result.debloat_applied);
}

TEST_F(ScannerTest, RemainingScoreAfterUncoupledFixesEqualsTheRescan) {
  machine_->set_admin(true);
  const ScanResult before = scan();
  const std::set<std::string> chosen = {"quick_gamemode",    "quick_transparency",
                                        "quick_advertising", "quick_notifications",
                                        "disk_hibernation",  "gpu_tdr"};
  std::vector<nlohmann::json> ticked;
  std::vector<Issue> remaining;
  for (const auto& issue : before.issues) {
    const bool startup_steam = issue.title == "Startup: Steam";
    if (chosen.contains(issue.fix_action) || startup_steam) {
      ticked.push_back(issue);
    } else {
      remaining.push_back(issue);
    }
  }
  ASSERT_EQ(ticked.size(), chosen.size() + 1)
      << "every chosen tweak was open on the fresh PC: " << nlohmann::json(ticked).dump();
  const auto run = engine_->optimize_all(ticked);
  ASSERT_EQ(run.total_errors, 0);

  const ScanResult after = scan();
  EXPECT_EQ(calculate_score_from_remaining_issues(remaining), after.overall_score);
  // Uncoupled: nothing but the chosen issues went away.
  std::set<std::string> gone;
  for (const auto& issue : before.issues) {
    if (!std::ranges::any_of(after.issues, [&](const Issue& i) { return i == issue; })) {
      gone.insert(issue.fix_action.starts_with(kStartupFixPrefix) ? "steam" : issue.fix_action);
    }
  }
  gone.erase("clean_temp");  // the run empties the temporary folders too
  std::set<std::string> expected = chosen;
  expected.insert("steam");
  EXPECT_EQ(gone, expected);
}

TEST_F(ScannerTest, FailedAnswersAreRecordedAndCountAsTheirWorstCase) {
  test_support::LogCapture log("scanner");
  ScanProbes failing = probes();
  failing.quick_states = []() -> SwitchStates { throw std::runtime_error("probe pool broke"); };
  machine_->sandbox().rules().add({.prefix = kStartup, .everyone = true, .deny_list = true});
  std::vector<std::pair<std::string, int>> reports;
  const ScanResult result =
      SystemScanner(failing, *machine_).scan([&](const std::string& label, int percent) {
        reports.emplace_back(label, percent);
      });

  std::vector<std::string> failed;
  for (const auto& issue : result.issues) {
    if (is_failed_check(issue)) failed.push_back(issue.fix_action);
  }
  EXPECT_EQ(failed, (std::vector<std::string>{"scan_failed:quick", "scan_failed:startup"}));
  EXPECT_EQ(fix_actions(result, "quick"),
            (std::set<std::string>{"scan_failed:quick", "scan_failed:startup"}))
      << "no Quick issue and no startup issue, only the two records";
  EXPECT_TRUE(log.has("Quick optimize scan failed: probe pool broke"));
  EXPECT_TRUE(log.has("Startup apps scan failed: the Startup folder cannot be listed"));
  // Nothing of Quick counts as in force and the unknown startup list costs its share; the score
  // of what stays open after "Optimize Now!" is the same number.
  const int full_open = static_cast<int>(fix_actions(result, "full").size());
  EXPECT_EQ(result.overall_score, gaming_score({.quick_open = QUICK_TOTAL,
                                                .full_open = full_open,
                                                .timer_open = true,
                                                .startup_to_disable = FAILED_STARTUP_COST}));
  std::vector<Issue> remaining;
  for (const auto& issue : result.issues) {
    if (!issue.fixable || issue.category != "full") remaining.push_back(issue);
  }
  EXPECT_EQ(calculate_score_from_remaining_issues(remaining),
            gaming_score({.quick_open = QUICK_TOTAL,
                          .full_open = 0,
                          .timer_open = true,
                          .startup_to_disable = FAILED_STARTUP_COST}));
  // The failed checks get no progress report; the others do, in table order.
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>{{"Debloat", 40},
                                                               {"Full Optimize", 60},
                                                               {"Timer Resolution", 80},
                                                               {"System Resources", 95},
                                                               {"Complete", 100}}));
}

TEST_F(ScannerTest, IssueOrderIsTheCatalogueOrderWhateverOrderTheChecksEnd) {
  ScanProbes slow = probes();
  std::mt19937 random(42);
  std::mutex random_lock;
  const auto jitter = [&] {
    std::lock_guard guard(random_lock);
    return std::chrono::milliseconds(random() % 15);
  };
  const auto delayed = [&](auto probe) {
    return [probe, &jitter] {
      std::this_thread::sleep_for(jitter());
      return probe();
    };
  };
  slow.quick_states = delayed(slow.quick_states);
  slow.full_states = delayed(slow.full_states);
  slow.debloat_states = delayed(slow.debloat_states);
  slow.startup_apps = delayed(slow.startup_apps);
  slow.has_timer_persistence = delayed(slow.has_timer_persistence);
  const ScanResult first = scan(slow);
  std::vector<std::string> categories;
  for (const auto& issue : first.issues) {
    const std::string block = is_startup_issue(issue) ? "startup" : issue.category;
    if (categories.empty() || categories.back() != block) categories.push_back(block);
  }
  EXPECT_EQ(categories, (std::vector<std::string>{"quick", "startup", "debloat", "full", "timer"}));
  for (int i = 0; i < 19; ++i) ASSERT_EQ(scan(slow).issues, first.issues) << "scan " << i + 2;
}

TEST_F(ScannerTest, SystemResourceIssuesFromMemoryAndDriveC) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  machine_->set_physical_memory(16 * gib);
  machine_->figures().set_available_memory(3 * gib);  // 81.2 % in use
  machine_->figures().set_drive_c(
      platform::DiskUsage{.total_bytes = 500 * gib, .free_bytes = 40 * gib});
  const ScanResult result = scan();
  std::vector<std::string> system;
  for (const auto& issue : result.issues) {
    if (issue.category == "system") system.push_back(issue.title + ": " + issue.description);
  }
  EXPECT_EQ(system, (std::vector<std::string>{
                        "High Memory Usage: RAM usage at 81%. Close background apps.",
                        "Critical Disk Space: Only 40.0 GB free. Games may fail to load.",
                    }));

  machine_->figures().set_available_memory(std::nullopt);
  machine_->figures().set_drive_c(std::nullopt);
  const ScanResult unreadable = scan();
  EXPECT_TRUE(fix_actions(unreadable, "system").empty()) << "each test fails on its own";
  EXPECT_EQ(unreadable.overall_score, result.overall_score);
}

// A clock that moves 10 ms at every reading, so that a walk's 0.5 s bound is reached after
// about fifty checks.
class SteppingClock final : public platform::Clock, public platform::Sleeper {
 public:
  std::chrono::steady_clock::time_point now() override {
    return std::chrono::steady_clock::time_point(10ms * ticks_.fetch_add(1));
  }
  std::chrono::system_clock::time_point wall_now() override { return {}; }
  void sleep_for(std::chrono::nanoseconds) override {}

 private:
  std::atomic<std::int64_t> ticks_{1000};
};

TEST(ScannerTempWalk, OneHugeFolderIsCutAtTheTimeBound) {
  test_support::Sandbox sandbox;
  SteppingClock clock;
  auto machine =
      sim::Machine::fresh({.sandbox = sandbox.path(), .clock = &clock, .sleeper = &clock});
  const auto folder = machine->host_path(std::string(kTemp) + "\\huge");
  std::filesystem::create_directories(folder);
  constexpr int kFiles = 100000;
  for (int i = 0; i < kFiles; ++i) {
    const auto file = folder / ("f" + std::to_string(i) + ".tmp");
    std::ofstream(file, std::ios::binary).close();
    std::filesystem::resize_file(file, 6000);  // sparse: the size without the disk space
  }
  ScanProbes quiet;
  quiet.quick_states = [] { return SwitchStates{}; };
  quiet.full_states = quiet.quick_states;
  quiet.debloat_states = quiet.quick_states;
  quiet.startup_apps = [] { return std::vector<optimizers::StartupApp>{}; };
  quiet.is_win11 = [] { return true; };
  quiet.has_timer_persistence = [] { return false; };
  const ScanResult result = SystemScanner(quiet, *machine).scan();
  // The whole folder is 572 MB; the walk stops long before its end, so it is not reported.
  EXPECT_FALSE(std::ranges::any_of(
      result.issues, [](const Issue& issue) { return issue.fix_action == "clean_temp"; }));
}

}  // namespace
}  // namespace utils

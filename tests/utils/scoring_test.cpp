/*
 * Holds the score worked out from a list of open issues to fixed numbers and to an integer formula
 * over every count of open tweaks. One helper builds the issue lists, and the first test gives the
 * same counts to the variant that takes plain numbers, so both must agree. The later tests fix
 * which issues cost points, what a failed check costs and where the colour bands begin.
 */
#include "utils/scoring.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utils/issue_catalogue.h"

namespace utils {
namespace {

// Takes the first entries of each catalogue; at() throws when a count exceeds its size. Startup
// entries get distinct names: App0, App1 and so on.
std::vector<Issue> open_issues(int quick, int full, bool timer, int startup) {
  std::vector<Issue> issues;
  for (int i = 0; i < quick; ++i) issues.push_back(option_issue(QUICK_OPTIONS.at(i), "quick"));
  for (int i = 0; i < full; ++i) issues.push_back(option_issue(FULL_OPTIONS.at(i), "full"));
  if (timer) issues.push_back(timer_issue());
  for (int i = 0; i < startup; ++i) {
    issues.push_back(startup_issue({.name = "App" + std::to_string(i),
                                    .path = "C:\\app.exe",
                                    .location = "HKCU_Run",
                                    .recommendation = "disable"}));
  }
  return issues;
}

struct ScoreCase {
  int quick, full;
  bool timer;
  int startup;
  int score;
};

TEST(Scoring, RemainingIssuesScoreAsTheScanFormula) {
  // A quick tweak costs 10/18 point, a full one 10/31, the timer 2 and a startup program 1. A
  // hundred startup programs would go below zero, so the score stops at 0.
  const ScoreCase cases[] = {
      {0, 0, false, 0, 100}, {18, 31, true, 0, 78},  {1, 0, false, 0, 99},  // 99.44
      {9, 0, false, 0, 95},  {0, 1, false, 0, 99},                          // 99.67
      {0, 0, false, 3, 97},  {18, 31, true, 12, 66}, {18, 31, true, 100, 0},
      {0, 0, true, 0, 98},   {17, 30, true, 0, 78},  // 78.88: the fraction is dropped
  };
  for (const auto& c : cases) {
    const auto issues = open_issues(c.quick, c.full, c.timer, c.startup);
    EXPECT_EQ(calculate_score_from_remaining_issues(issues), c.score)
        << c.quick << " quick, " << c.full << " full, timer " << c.timer << ", " << c.startup
        << " startup";
    EXPECT_EQ(gaming_score({.quick_open = c.quick,
                            .full_open = c.full,
                            .timer_open = c.timer,
                            .startup_to_disable = c.startup}),
              c.score);
  }
}

TEST(Scoring, EveryCountOfOpenTweaksGivesTheScanScoreOfThatState) {
  // The scan counts what is in force, the remaining score what is open: one formula.
  for (int quick_on = 0; quick_on <= QUICK_TOTAL; ++quick_on) {
    for (int full_on = 0; full_on <= FULL_TOTAL; ++full_on) {
      const auto issues = open_issues(QUICK_TOTAL - quick_on, FULL_TOTAL - full_on, true, 0);
      // 558 is 18 * 31, so 310/558 is 10/18 and 180/558 is 10/31 without fractions. With one of
      // each in force: 44014 / 558 = 78.
      const int whole = (78 * 558 + 310 * quick_on + 180 * full_on) / 558;
      ASSERT_EQ(calculate_score_from_remaining_issues(issues), whole) << quick_on << "/" << full_on;
    }
  }
}

TEST(Scoring, OnlyFixableQuickFullTimerAndStartupIssuesCount) {
  std::vector<Issue> issues = {
      option_issue(DEBLOAT_REVERSIBLE_OPTIONS[0], "debloat"),
      option_issue(DEBLOAT_REVERSIBLE_OPTIONS[3], "debloat"),
  };
  for (auto& issue : memory_issues(90)) issues.push_back(issue);
  for (auto& issue : disk_issues(5, 1e9)) issues.push_back(issue);
  EXPECT_EQ(calculate_score_from_remaining_issues(issues), 100);

  Issue information = option_issue(QUICK_OPTIONS[0], "quick");
  // Fixable, this same issue would bring the score to 99.
  information.fixable = false;
  EXPECT_EQ(calculate_score_from_remaining_issues(std::vector<Issue>{information}), 100);
}

TEST(Scoring, AFailedCheckCountsAsItsWorstCase) {
  // A failed check is not fixable either, yet it costs points: quick loses 10, as much as all 18
  // quick tweaks open, and timer its 2.
  const struct {
    std::string key, category;
    int score;
  } cases[] = {
      {"quick", "quick", 90},   {"full", "full", 90},        {"timer", "timer", 98},
      {"startup", "quick", 90}, {"debloat", "debloat", 100}, {"system", "system", 100},
  };
  for (const auto& c : cases) {
    const Issue failed = failed_check_issue(c.key, c.category, "Check", "unreadable");
    EXPECT_FALSE(failed.fixable);
    EXPECT_EQ(calculate_score_from_remaining_issues(std::vector<Issue>{failed}), c.score) << c.key;
  }
}

TEST(Scoring, ColourKeysAtTheirBoundaries) {
  // 85 and 70 are the lowest scores of their bands.
  const std::pair<int, std::string_view> cases[] = {{100, "success"}, {85, "success"},
                                                    {84, "warning"},  {70, "warning"},
                                                    {69, "error"},    {0, "error"}};
  for (const auto& [score, key] : cases) EXPECT_EQ(get_score_color_key(score), key) << score;
}

}  // namespace
}  // namespace utils

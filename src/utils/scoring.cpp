#include "utils/scoring.h"

#include <algorithm>

namespace utils {
namespace {

// Every share in units of 1/(18 * 31) point.
constexpr long long kUnit = static_cast<long long>(QUICK_TOTAL) * FULL_TOTAL;

void count_failed_check(std::string_view check_key, ScoreCounts& counts) {
  if (check_key == "quick") counts.quick_open += QUICK_TOTAL;
  if (check_key == "full") counts.full_open += FULL_TOTAL;
  if (check_key == "timer") counts.timer_open = true;
  if (check_key == "startup") counts.startup_to_disable += FAILED_STARTUP_COST;
}

}  // namespace

int gaming_score(const ScoreCounts& counts) {
  const long long units = SCORE_MAX * kUnit -
                          static_cast<long long>(counts.quick_open) * SCORE_QUICK_MAX * FULL_TOTAL -
                          static_cast<long long>(counts.full_open) * SCORE_FULL_MAX * QUICK_TOTAL -
                          (counts.timer_open ? SCORE_TIMER_MAX * kUnit : 0) -
                          static_cast<long long>(counts.startup_to_disable) * kUnit;
  return static_cast<int>(std::clamp(units, 0LL, SCORE_MAX * kUnit) / kUnit);
}

int calculate_score_from_remaining_issues(std::span<const Issue> remaining_issues) {
  ScoreCounts counts{.quick_open = 0, .full_open = 0, .timer_open = false};
  for (const Issue& issue : remaining_issues) {
    if (is_failed_check(issue)) {
      count_failed_check(std::string_view(issue.fix_action).substr(kFailedCheckPrefix.size()),
                         counts);
      continue;
    }
    if (!issue.fixable) continue;
    if (is_startup_issue(issue)) {
      ++counts.startup_to_disable;
    } else if (issue.category == "quick") {
      ++counts.quick_open;
    } else if (issue.category == "full") {
      ++counts.full_open;
    } else if (issue.category == "timer") {
      counts.timer_open = true;
    }
  }
  return gaming_score(counts);
}

std::string_view get_score_color_key(int score) {
  if (score >= 85) return "success";
  if (score >= 70) return "warning";
  return "error";
}

}  // namespace utils

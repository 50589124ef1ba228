#pragma once

#include <span>
#include <string_view>
#include <tuple>

#include "utils/issue_catalogue.h"

namespace utils {

inline constexpr int SCORE_BASE = 78;
inline constexpr int SCORE_QUICK_MAX = 10;
inline constexpr int SCORE_FULL_MAX = 10;
inline constexpr int SCORE_TIMER_MAX = 2;
inline constexpr int SCORE_MAX = SCORE_BASE + SCORE_QUICK_MAX + SCORE_FULL_MAX + SCORE_TIMER_MAX;
inline constexpr int QUICK_TOTAL = static_cast<int>(std::tuple_size_v<decltype(QUICK_OPTIONS)>);
inline constexpr int FULL_TOTAL = static_cast<int>(std::tuple_size_v<decltype(FULL_OPTIONS)>);
// What a startup list that could not be read costs: as much as a Quick or Full check that could
// not be read, since the number of entries to disable is unknown.
inline constexpr int FAILED_STARTUP_COST = 10;

// What the gaming score is made of: the tweaks not in force and the startup entries to disable.
struct ScoreCounts {
  int quick_open = QUICK_TOTAL;
  int full_open = FULL_TOTAL;
  bool timer_open = true;
  int startup_to_disable = 0;
};

// 100 less 10/18 per open Quick tweak, 10/31 per open Full tweak, 2 for a missing timer
// persistence and 1 per startup entry to disable, limited to 0 to 100, without its fraction.
// Computed in whole numbers, so no binary fraction decides a boundary.
[[nodiscard]] int gaming_score(const ScoreCounts& counts);

// The same score over the issues still open: the fixable Quick, Full, timer and startup issues,
// and the records of checks that could not be read, each counting as its check's worst case.
[[nodiscard]] int calculate_score_from_remaining_issues(std::span<const Issue> remaining_issues);

// "success" from 85, "warning" from 70, else "error".
[[nodiscard]] std::string_view get_score_color_key(int score);

}  // namespace utils

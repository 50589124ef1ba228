#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/benchmark.h"

namespace views {

// How a benchmark figure is written.
enum class MetricFormat { whole, ms2, mb1, whole_mb };

// One row of the benchmark tables: the test and the metric of the comparison it comes from,
// its label's text key, its format and its field of the test's record.
struct MetricRow {
  std::string_view test_key;
  std::string_view comparison_key;
  std::string_view label_key;
  MetricFormat format;
  // The field's value; absent when the test is missing or failed.
  std::optional<double> (*value)(const utils::BenchmarkResults& results);
};

// The nine rows in display order, shared by the results view's panel and the detail dialog.
[[nodiscard]] const std::array<MetricRow, 9>& metric_rows();

// "12", "0.50 ms", "812.4 MB", "4096 MB": rounded half to even.
[[nodiscard]] std::string format_metric(double value, MetricFormat format);

// The improvement cell of one compared metric.
struct ImprovementCell {
  std::string text;
  bool is_improvement = false;
};

// An arrow and the percent when the change is above half a percent, else the signed
// difference with no decimals when whole and one otherwise; a difference that shows as 0.0
// reads "=" and counts as an improvement.
[[nodiscard]] ImprovementCell improvement_cell(const utils::MetricChange& metric);

// The change of a gaming score in whole percent of the earlier one; 0 when the earlier is 0
// or less.
[[nodiscard]] int score_change_percent(int earlier, int now);

// An entry's date as "2024-05-01  18:30" from its ISO 8601 timestamp; a text that does not
// read as one is given back unchanged, and "?" stands for a missing one.
[[nodiscard]] std::string history_date(const std::string& timestamp);

}  // namespace views

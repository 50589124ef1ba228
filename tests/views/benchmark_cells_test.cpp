#include "views/benchmark_cells.h"

#include <gtest/gtest.h>

namespace {

using utils::MetricChange;

MetricChange change(double before, double after, double pct, const char* better) {
  return {.key = "m",
          .before = before,
          .after = after,
          .diff = after - before,
          .pct = pct,
          .better = better};
}

TEST(ImprovementCell, ArrowsPercentsAndSignedDifferences) {
  struct Case {
    MetricChange metric;
    const char* text;
    bool improved;
  };
  const Case cases[] = {
      {change(15.63, 0.5, -96.8, "lower"), "↓ 97%", true},
      {change(4000, 5000, 25, "higher"), "↑ 25%", true},
      {change(8000, 8012, 0.15, "higher"), "+12", true},
      {change(150, 180, 0, "lower"), "+30", false},
      {change(180, 150, 0, "lower"), "-30", true},
      {change(812.4, 0, 0, "lower"), "-812.4", true},
      {change(10, 10, 0, "higher"), "=", true},
      {change(100, 87.4, -12.6, "higher"), "↓ 13%", false},
      {change(3.0, 6.0, 0.4, "higher"), "+3", true},
      // A difference that shows as 0.0 reads "=", never "-0.0".
      {{.diff = -0.04, .better = "lower"}, "=", true},
      {{.diff = 0.05, .better = "higher"}, "+0.1", true},
      {{.diff = -1.25, .better = "lower"}, "-1.2", true},
      {{.diff = -2.5, .better = "lower"}, "-2.5", true},
      {{.diff = 2.25, .better = ""}, "+2.2", true},
  };
  for (const Case& c : cases) {
    const auto cell = views::improvement_cell(c.metric);
    EXPECT_EQ(cell.text, c.text) << c.metric.diff;
    EXPECT_EQ(cell.is_improvement, c.improved) << c.metric.diff;
  }
}

TEST(MetricFormat, RoundsHalfToEven) {
  EXPECT_EQ(views::format_metric(15.625, views::MetricFormat::ms2), "15.62 ms");
  EXPECT_EQ(views::format_metric(2.675, views::MetricFormat::ms2), "2.67 ms");
  EXPECT_EQ(views::format_metric(812.45, views::MetricFormat::mb1), "812.5 MB");
  EXPECT_EQ(views::format_metric(4096.5, views::MetricFormat::whole_mb), "4096 MB");
  EXPECT_EQ(views::format_metric(150, views::MetricFormat::whole), "150");
}

TEST(HistoryTexts, DatesAndScoreChanges) {
  EXPECT_EQ(views::history_date("2024-05-01T18:30:05.123456"), "2024-05-01  18:30");
  EXPECT_EQ(views::history_date("2024-05-01T18:30:05"), "2024-05-01  18:30");
  EXPECT_EQ(views::history_date("yesterday"), "yesterday");
  EXPECT_EQ(views::history_date(""), "?");
  EXPECT_EQ(views::score_change_percent(78, 95), 21);
  EXPECT_EQ(views::score_change_percent(50, 79), 58);  // 57.99... in floating point
  EXPECT_EQ(views::score_change_percent(0, 40), 0);
  EXPECT_EQ(views::score_change_percent(80, 76), -5);
}

}  // namespace

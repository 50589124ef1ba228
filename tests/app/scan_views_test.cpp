#include "views/scan_views.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/page_builder.h"
#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "utils/benchmark_persistence.h"
#include "utils/scanner.h"
#include "utils/scoring.h"
#include "views/overlay_host.h"
#include "views/results_list.h"

namespace {

using std::chrono::seconds;

class NoTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override { return true; }
};

// The page with the scan and results views on a fresh simulated PC, past the disclaimer, as a
// standard user.
class ScanViewsTest : public test_support::QtTest {
 protected:
  void start(const std::string& lang = "en") {
    std::ofstream(sandbox_.path() / "app_settings.json")
        << R"({"language": ")" << lang << R"(", "disclaimer_accepted": true})";
    builder_ = std::make_unique<app::PageBuilder>(
        app::AppEnvironment{.windows = *machine_,
                            .process_tree = tree_,
                            .data_dir = sandbox_.path(),
                            .assets_dir = sandbox_.path(),
                            .builders = {views::scan_views_builder()}});
    builder_->main();
    QCoreApplication::processEvents();
  }

  template <class T = QLabel>
  T* widget(const char* name) {
    return builder_->page().findChild<T*>(QString::fromLatin1(name));
  }
  std::string text(const char* name) { return widget(name)->text().toStdString(); }

  void wait_idle_on(const char* view) {
    ASSERT_TRUE(test_support::process_events_until(
        [&] { return !builder_->state().is_busy() && builder_->state().current_view == view; },
        seconds(60)));
    QCoreApplication::processEvents();
  }
  // Scans from the scan view's button, or with Rescan from the results view.
  void scan() {
    const bool on_results = builder_->state().current_view == "results";
    QTest::mouseClick(widget<QPushButton>(on_results ? "rescan_btn" : "scan_inner_button"),
                      Qt::LeftButton);
    ASSERT_TRUE(builder_->state().is_busy());
    wait_idle_on("results");
  }
  void optimize() {
    QTest::mouseClick(widget<QPushButton>("optimize_now_btn"), Qt::LeftButton);
    ASSERT_TRUE(builder_->state().is_busy());
    ASSERT_TRUE(test_support::process_events_until([&] { return !builder_->state().is_busy(); },
                                                   seconds(60)));
    QCoreApplication::processEvents();
  }

  std::shared_ptr<const utils::ScanResult> result() {
    std::lock_guard guard(builder_->state().state_lock);
    return builder_->state().scan_results;
  }
  std::vector<QCheckBox*> boxes() {
    auto found = widget<QWidget>("results_list")->findChildren<QCheckBox*>("result_checkbox");
    return {found.begin(), found.end()};
  }
  QStringList titles() {
    QStringList shown;
    for (auto* label : widget<QWidget>("results_list")->findChildren<QLabel*>("result_title")) {
      shown << label->text();
    }
    return shown;
  }
  bool exists(const char* file) { return std::filesystem::exists(sandbox_.path() / file); }
  std::vector<utils::BenchmarkHistoryEntry> history() {
    return utils::load_benchmark_history(sandbox_.path() / utils::kBenchmarkHistoryFile);
  }
  int comparison_rows() {
    return widget<QWidget>("bench_section")->findChildren<QLabel*>("bench_improvement_cell").size();
  }
  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
  NoTree tree_;
  std::unique_ptr<app::PageBuilder> builder_;
};

TEST_F(ScanViewsTest, FreshPcScanShowsItsScoreListAndSingleBenchmark) {
  start();
  EXPECT_EQ(builder_->state().current_view, "scan");
  EXPECT_EQ(text("scan_button_text"), "SCAN");
  scan();
  const auto scanned = result();
  ASSERT_TRUE(scanned);
  EXPECT_EQ(text("score_text"), std::to_string(scanned->overall_score));
  EXPECT_EQ(text("scan_button_text"), std::to_string(scanned->overall_score));
  const auto listed = views::listed_issues(scanned->issues);
  const auto fixable =
      std::count_if(listed.begin(), listed.end(), [](auto& i) { return i.fixable; });
  ASSERT_GT(fixable, 0);
  const auto ticks = boxes();
  EXPECT_EQ(static_cast<long>(ticks.size()), fixable);
  EXPECT_TRUE(std::all_of(ticks.begin(), ticks.end(), [](auto* b) { return b->isChecked(); }));
  EXPECT_EQ(widget<QPushButton>("optimize_now_btn")->text().toStdString(),
            "Optimize Now! (" + std::to_string(fixable) + ")");
  // Quick Optimize's Power row comes translated, the Full issues last.
  EXPECT_EQ(titles().front(), "High Performance Power");
  EXPECT_TRUE(widget<QWidget>("bench_section")->isVisible());
  EXPECT_EQ(comparison_rows(), 0);
  EXPECT_TRUE(exists(utils::kBenchmarkBeforeFile));
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].scan_score, scanned->overall_score);
}

TEST_F(ScanViewsTest, BeforeAndCompareLadderFollowsTheMarker) {
  start();
  scan();
  scan();  // no marker: the second benchmark replaces the saved one
  EXPECT_EQ(comparison_rows(), 0);
  ASSERT_EQ(history().size(), 2u);
  EXPECT_FALSE(history()[1].comparison);
  EXPECT_EQ(history()[1].scan_score_before, history()[0].scan_score);
  std::ofstream(sandbox_.path() / utils::kOptimizationFlagFile) << "done";
  scan();
  EXPECT_GT(comparison_rows(), 0);
  ASSERT_EQ(history().size(), 3u);
  EXPECT_TRUE(history()[2].comparison);
  EXPECT_FALSE(exists(utils::kBenchmarkBeforeFile));
  EXPECT_FALSE(exists(utils::kOptimizationFlagFile));
  scan();
  EXPECT_EQ(comparison_rows(), 0);
  EXPECT_TRUE(exists(utils::kBenchmarkBeforeFile));
}

TEST_F(ScanViewsTest, OptimizeNowKeepsAFailedFixListedAndTheUserUnticks) {
  start();
  scan();
  // A fix the engine cannot apply, listed like any other Quick issue.
  {
    std::lock_guard guard(builder_->state().state_lock);
    auto changed = std::make_shared<utils::ScanResult>(*builder_->state().scan_results);
    changed->issues.insert(
        changed->issues.begin(),
        utils::Issue{"Broken Fix", "It cannot be applied.", "high", "quick", true, "no_such_fix"});
    builder_->state().scan_results = changed;
  }
  // The list rebuilds from the state at the next re-text.
  builder_->switcher().find("results")->rebuild("en");
  ASSERT_EQ(titles().front(), "Broken Fix");
  // Untick the last row; it must stay unticked through the run.
  QCheckBox* kept = boxes().back();
  const QString kept_title = titles().back();
  kept->click();
  ASSERT_FALSE(kept->isChecked());

  optimize();
  const auto after = result();
  const QStringList left = titles();
  EXPECT_EQ(left.size(), 2);
  EXPECT_TRUE(left.contains("Broken Fix"));
  EXPECT_TRUE(left.contains(kept_title));
  const auto now = boxes();
  ASSERT_EQ(now.size(), 2u);
  for (QCheckBox* box : now) {
    const QString title = box->parentWidget()->findChild<QLabel*>("result_title")->text();
    EXPECT_EQ(box->isChecked(), title == "Broken Fix") << title.toStdString();
  }
  EXPECT_EQ(after->overall_score, utils::calculate_score_from_remaining_issues(after->issues));
  EXPECT_EQ(text("score_text"), std::to_string(after->overall_score));
  EXPECT_EQ(builder_->page().overlays().dialog_count(), 1);
  EXPECT_TRUE(exists(utils::kOptimizationFlagFile));

  optimize();  // the broken fix again: still one restart offer
  EXPECT_EQ(builder_->page().overlays().dialog_count(), 1);
  QTest::mouseClick(
      builder_->page().overlays().top_dialog()->findChild<QPushButton*>("restart_later_btn"),
      Qt::LeftButton);
  EXPECT_EQ(builder_->page().overlays().dialog_count(), 0);
}

// The German title wraps to two lines: each text of the restart dialog is as tall as its lines.
TEST_F(ScanViewsTest, RestartDialogTextsAreNotCutInGerman) {
  start("de");
  scan();
  optimize();
  QWidget* dialog = builder_->page().overlays().top_dialog();
  ASSERT_TRUE(dialog);
  const auto texts = dialog->findChildren<QLabel*>("restart_text");
  ASSERT_EQ(texts.size(), 2);
  for (QLabel* label : texts) {
    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
        << label->text().toStdString();
  }
}

TEST_F(ScanViewsTest, OptimizingEveryIssueRaisesTheScoreAsARescanFinds) {
  start();
  scan();
  const int before = result()->overall_score;
  optimize();
  // A standard user is asked once: the restore point leads the batch of everything that needs
  // the rights.
  EXPECT_EQ(machine_->prompts_shown(), 1);
  EXPECT_EQ(machine_->restore_points().size(), 1u);
  const int after = result()->overall_score;
  EXPECT_GT(after, before);
  scan();
  QStringList open;
  for (const auto& issue : result()->issues) open << QString::fromStdString(issue.fix_action);
  EXPECT_EQ(result()->overall_score, after) << open.join(", ").toStdString();
  EXPECT_GT(comparison_rows(), 0);  // the marker of the run: the rescan compares
}

}  // namespace

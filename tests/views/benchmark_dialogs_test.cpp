#include "views/benchmark_dialogs.h"

#include <fstream>

#include <gtest/gtest.h>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "translations/translations.h"
#include "utils/logging.h"
#include "views/overlay_host.h"
#include "views/ui_helpers.h"

namespace {

using utils::BenchmarkHistoryEntry;

// A page with its dialog host and the dialogs over a history file of the sandbox.
class HistoryDialogTest : public test_support::QtTest {
 protected:
  HistoryDialogTest() {
    page_.resize(1250, 850);
    page_.show();
  }

  void write_history(const std::string& json) { std::ofstream(file_) << json; }

  std::vector<QPushButton*> cards() const {
    std::vector<QPushButton*> found;
    for (auto* button : host_->top_dialog()->findChildren<QPushButton*>()) {
      if (button->property("history_card").toBool()) found.push_back(button);
    }
    return found;
  }
  QString label(const char* name, QWidget* within = nullptr) const {
    QWidget* root = within ? within : host_->top_dialog();
    auto* found = root->findChild<QLabel*>(QString::fromLatin1(name));
    return found ? found->text() : QString();
  }
  // The colour ("#rrggbb") shown near the bottom of the dialog's scroll area, below its content.
  std::string scroll_ground(const char* scroll_name) const {
    QWidget* dialog = host_->top_dialog();
    auto* scroll = dialog->findChild<QWidget*>(QString::fromLatin1(scroll_name));
    const QImage image = dialog->grab().toImage().scaled(dialog->size());
    const QPoint below = scroll->mapTo(dialog, QPoint(scroll->width() / 2, scroll->height() - 8));
    return image.pixelColor(below).name().toStdString();
  }
  void click(const char* name) {
    QTest::mouseClick(host_->top_dialog()->findChild<QPushButton*>(QString::fromLatin1(name)),
                      Qt::LeftButton);
  }

  test_support::Sandbox sandbox_;
  std::filesystem::path file_ = sandbox_.path() / "benchmark_history.json";
  QWidget page_;
  views::OverlayHost* host_ = new views::OverlayHost(&page_);
  views::BenchmarkDialogs dialogs_{*host_,
                                   [](std::string_view key, std::string_view lang) {
                                     return views::to_qstring(translations::get_text(key, lang));
                                   },
                                   [] { return std::string("en"); },
                                   utils::COLORS,
                                   [this] { return utils::load_benchmark_history(file_); },
                                   file_,
                                   utils::get_logger("benchmark_dialogs_test")};
};

std::string run(int n, const char* extra = "") {
  return "{\"timestamp\": \"2024-05-0" + std::to_string(1 + n % 9) +
         "T18:30:05.123456\", \"score\": " + std::to_string(40 + n) +
         ", \"results\": {}, \"has_comparison\": false, \"comparison\": null" + extra + "}";
}

TEST_F(HistoryDialogTest, NoHistoryShowsTheEmptyDialog) {
  dialogs_.show_history();
  ASSERT_EQ(host_->dialog_count(), 1);
  EXPECT_TRUE(cards().empty());
  EXPECT_FALSE(host_->top_dialog()->findChildren<QLabel*>().isEmpty());
  bool empty_text = false;
  for (auto* shown : host_->top_dialog()->findChildren<QLabel*>()) {
    empty_text = empty_text || shown->text() == "No benchmark history yet";
  }
  EXPECT_TRUE(empty_text);
}

TEST_F(HistoryDialogTest, OneRunWithItsScoreChangeAndItsDetail) {
  write_history("[" + run(0, ", \"scan_score\": 95, \"scan_score_before\": 78") + "]");
  dialogs_.show_history();
  ASSERT_EQ(cards().size(), 1u);
  EXPECT_EQ(label("history_score", cards()[0]), "95");
  EXPECT_EQ(label("history_change", cards()[0]), "↑ 21%");
  // Both lists show the dialog's dark ground below their content, not the palette's.
  const std::string ground = views::to_qcolor(utils::COLORS.bg_primary).name().toStdString();
  EXPECT_EQ(scroll_ground("history_scroll"), ground);
  QTest::mouseClick(cards()[0], Qt::LeftButton);
  ASSERT_EQ(host_->dialog_count(), 1);
  EXPECT_EQ(host_->top_dialog()->objectName(), "benchmark_detail_dialog");
  EXPECT_EQ(label("detail_score"), "95");
  EXPECT_EQ(scroll_ground("detail_scroll"), ground);
  click("detail_back");
  EXPECT_EQ(host_->top_dialog()->objectName(), "benchmark_history_dialog");
  click("history_clear");
  EXPECT_EQ(host_->dialog_count(), 0);
  dialogs_.show_history();
  EXPECT_TRUE(cards().empty());
}

TEST_F(HistoryDialogTest, TwentyRunsNewestFirstAndADamagedEntrySkipped) {
  std::string json = "[";
  for (int i = 0; i < 20; ++i) json += run(i) + ", ";
  // Damaged: no objects, and one of other types, shown with its fallbacks.
  json += "\"not a run\", 7, {\"score\": \"high\", \"timestamp\": 5}]";
  write_history(json);
  dialogs_.show_history();
  const auto shown = cards();
  ASSERT_EQ(shown.size(), 21u);
  EXPECT_EQ(label("history_score", shown.front()), "0");
  EXPECT_EQ(label("history_score", shown[1]), "59");
  EXPECT_EQ(label("history_score", shown.back()), "40");
}

TEST_F(HistoryDialogTest, ComparisonDetailShowsItsCellsAndScoreLine) {
  write_history(
      "[{\"timestamp\": \"2024-05-01T18:30:05\", \"score\": 70, \"results\": {}, "
      "\"has_comparison\": true, \"comparison\": {\"processes\": {\"before\": 150, \"after\": "
      "180, \"diff\": 30, \"pct\": 0, \"unit\": \"\", \"better\": \"lower\"}, \"temp_files\": "
      "{\"before\": 10.0, \"after\": 9.96, \"diff\": -0.04, \"pct\": 0, \"unit\": \"MB\", "
      "\"better\": \"lower\"}}, \"score_before\": 50, \"score_after\": 70, \"scan_score\": 79, "
      "\"scan_score_before\": 50}]");
  dialogs_.show_history();
  QTest::mouseClick(cards()[0], Qt::LeftButton);
  QStringList cells;
  for (auto* cell : host_->top_dialog()->findChildren<QLabel*>("bench_improvement_cell")) {
    cells << cell->text();
  }
  EXPECT_EQ(cells, (QStringList{"+30", "="}));
  EXPECT_EQ(label("detail_after"), "After: 79");
  EXPECT_EQ(label("detail_change"), "58% improvement");
}

}  // namespace

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "utils/benchmark.h"
#include "utils/colors.h"

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace views {

using PanelText = std::function<QString(std::string_view key, std::string_view lang)>;

// Column widths of a benchmark table: label and value of a single run; label, before, after
// and improvement of a comparison.
struct TableWidths {
  int single_label;
  int single_value;
  int label;
  int before;
  int after;
  int cell;
};
inline constexpr TableWidths kPanelWidths{200, 150, 180, 100, 100, 120};
inline constexpr TableWidths kDialogWidths{180, 120, 140, 80, 80, 100};

// The table's head row on the primary ground, its upper corners rounded.
[[nodiscard]] QWidget* metric_header_row(const utils::ColorTable& colors, bool comparison,
                                         const PanelText& text, const std::string& lang,
                                         const TableWidths& widths);
// One row per metric the results hold, or the comparison holds, in the fixed order.
[[nodiscard]] std::vector<QWidget*> single_value_rows(const utils::ColorTable& colors,
                                                      const utils::BenchmarkResults& results,
                                                      const PanelText& text,
                                                      const std::string& lang,
                                                      const TableWidths& widths);
[[nodiscard]] std::vector<QWidget*> comparison_rows(const utils::ColorTable& colors,
                                                    const utils::BenchmarkComparison& comparison,
                                                    const PanelText& text, const std::string& lang,
                                                    const TableWidths& widths);
[[nodiscard]] QWidget* single_row(const utils::ColorTable& colors, const QString& label,
                                  const QString& value, const TableWidths& widths);
[[nodiscard]] QWidget* result_row(const utils::ColorTable& colors, const QString& label,
                                  const QString& before, const QString& after,
                                  const QString& diff_text, bool is_improvement,
                                  const TableWidths& widths);

// The benchmark section of the results view: a heading with the history button, a table of the
// last scan's benchmark (one value per metric, or before, after and improvement after an
// optimisation) and its score line. UI thread only; hidden until a display shows it.
class BenchmarkPanel {
 public:
  BenchmarkPanel(const utils::ColorTable& colors, PanelText text,
                 std::function<std::string()> get_lang, std::function<void()> show_history);

  [[nodiscard]] QWidget* section() const { return section_; }
  [[nodiscard]] QToolButton* history_button() const { return history_button_; }
  [[nodiscard]] QVBoxLayout* rows() const { return rows_; }
  [[nodiscard]] QLabel* score_text() const { return score_text_; }
  [[nodiscard]] QWidget* comparison_row() const { return comparison_row_; }
  [[nodiscard]] QLabel* improvement_text() const { return improvement_text_; }

  void display_initial_benchmark(const utils::BenchmarkResults& results, int score);
  void display_comparison_benchmark(const utils::BenchmarkComparison& comparison, int score_before,
                                    int score_after);
  // After an optimisation the score line shows the before score again.
  void show_score(int score);
  void hide();
  void retext(const std::string& lang);

  [[nodiscard]] QWidget* build_single_row(const QString& label, const QString& value) const;
  [[nodiscard]] QWidget* build_result_row(const QString& label, const QString& before,
                                          const QString& after, const QString& diff_text,
                                          bool is_improvement) const;

 private:
  void replace_rows(QWidget* header, const std::vector<QWidget*>& rows);

  const utils::ColorTable& colors_;
  PanelText text_;
  std::function<std::string()> get_lang_;
  QWidget* section_ = nullptr;
  QLabel* heading_ = nullptr;
  QToolButton* history_button_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QLabel* score_text_ = nullptr;
  QLabel* score_label_ = nullptr;
  QWidget* comparison_row_ = nullptr;
  QLabel* before_score_ = nullptr;
  QLabel* arrow_ = nullptr;
  QLabel* after_score_ = nullptr;
  QLabel* improvement_text_ = nullptr;
};

}  // namespace views

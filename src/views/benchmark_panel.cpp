/*
 * Builds the rows of the benchmark tables and the panel that shows them above a score line. The
 * free row builders take the column widths as an argument, so one set of functions can fill tables
 * of different widths; the panel passes kPanelWidths. The constructor creates the fixed widgets
 * once and keeps pointers to the ones that change. A display call then builds a header and rows in
 * the current language, swaps them into the table, writes the scores and shows the section.
 */
#include "views/benchmark_panel.h"

#include <vector>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/benchmark_cells.h"
#include "views/icons.h"
#include "views/scan_widgets.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

// A fixed-width cell of a table row.
QLabel* cell(const QString& text, int width, Qt::Alignment align, const TextStyle& style) {
  QLabel* label = styled_label(text, style);
  label->setFixedWidth(width);
  // The vertical part is added here, so callers pass the horizontal alignment alone.
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

// The frame of a table row with its horizontal layout already installed. The counter runs across
// all tables and gives each frame an object name of its own, bench_row_1, bench_row_2 and so on,
// so a style rule that selects by name reaches one row only. The counter has no lock, which is one
// more reason to build rows on the UI thread.
QFrame* table_row(const utils::ColorTable& colors, bool header) {
  static int count = 0;
  QFrame* row = styled_box(
      QStringLiteral("bench_row_%1").arg(++count),
      header ? BoxStyle{.fill = colors.bg_primary, .radius = 8, .padding = {10, 6, 10, 6}}
             : BoxStyle{.padding = {10, 8, 10, 8},
                        .border_color = colors.border,
                        .bottom_border_only = true});
  if (header) {
    // setStyleSheet replaces the whole sheet, so the extra rule is appended to the box's own; set
    // alone it would drop the fill and the padding. It squares the lower corners where the first
    // row joins the header.
    row->setStyleSheet(row->styleSheet() +
                       QStringLiteral(" QFrame#%1 { border-bottom-left-radius: 0px; "
                                      "border-bottom-right-radius: 0px; }")
                           .arg(row->objectName()));
  }
  (void)bare_row(10, row);
  return row;
}

// Meant for frames from table_row, whose layout is the one bare_row installed; the cast is
// unchecked.
QHBoxLayout* row_layout(QFrame* row) { return static_cast<QHBoxLayout*>(row->layout()); }

}  // namespace

// The colour table is kept by reference and must outlive the panel. text and get_lang must be
// callable already, since the last line of the constructor uses both, while show_history may be
// empty.
BenchmarkPanel::BenchmarkPanel(const utils::ColorTable& colors, PanelText text,
                               std::function<std::string()> get_lang,
                               std::function<void()> show_history)
    : colors_(colors), text_(std::move(text)), get_lang_(std::move(get_lang)) {
  // Created without a parent. The other widgets end up below it through the layouts, so whoever
  // places section() in a view takes over the whole tree.
  section_ = new QWidget;
  section_->setObjectName(QStringLiteral("bench_section"));
  QVBoxLayout* column = bare_column(0, section_);
  column->addSpacing(10);
  QHBoxLayout* heading_row = bare_row(8);
  QLabel* icon = make_icon_label("assessment", 22);
  set_label_color(icon, colors.accent);
  heading_row->addWidget(icon);
  heading_ = styled_label({}, {.size = 16, .color = colors.text_primary, .weight = QFont::Bold});
  heading_row->addWidget(heading_);
  heading_row->addStretch(1);
  history_button_ = make_icon_button("history", 20);
  history_button_->setObjectName(QStringLiteral("bench_history_btn"));
  history_button_->setStyleSheet(
      QStringLiteral("QToolButton#bench_history_btn { color: %1; padding: 4px; border: none; "
                     "background: transparent; }")
          .arg(css_color(colors.text_muted)));
  // With section_ as the context object the connection ends when the section is destroyed. The
  // callback lives in the lambda alone; the panel keeps no copy of it.
  QObject::connect(history_button_, &QToolButton::clicked, section_,
                   [show = std::move(show_history)] {
                     if (show) show();
                   });
  heading_row->addWidget(history_button_);
  column->addLayout(heading_row);
  column->addSpacing(8);

  QFrame* card =
      styled_box(QStringLiteral("bench_table_card"), {.fill = colors.bg_card, .radius = 12});
  // The table's layout, empty until replace_rows fills it for the first display.
  rows_ = bare_column(0, card);
  column->addWidget(card);
  column->addSpacing(8);

  QHBoxLayout* score_line = bare_row(10);
  score_line->addStretch(1);
  // The dashes stand in until a display call or show_score writes a number.
  score_text_ = styled_label(QStringLiteral("--"),
                             {.size = 28, .color = colors.accent, .weight = QFont::Bold});
  score_text_->setObjectName(QStringLiteral("bench_score_text"));
  score_line->addWidget(score_text_);
  score_label_ = styled_label({}, {.size = 14, .color = colors.text_secondary});
  score_line->addWidget(score_label_);
  // The before and after scores, the arrow and the improvement text share one widget, so a single
  // hide or show switches them together.
  comparison_row_ = new QWidget;
  QHBoxLayout* comparison = bare_row(10, comparison_row_);
  before_score_ = styled_label({}, {.size = 22, .color = colors.text_muted, .weight = QFont::Bold});
  arrow_ = styled_label({}, {.size = 20, .color = colors.accent});
  after_score_ = styled_label({}, {.size = 22, .color = colors.accent, .weight = QFont::Bold});
  improvement_text_ =
      styled_label({}, {.size = 14, .color = colors.accent, .weight = QFont::DemiBold});
  comparison->addWidget(before_score_);
  comparison->addWidget(arrow_);
  comparison->addWidget(after_score_);
  comparison->addSpacing(10);
  comparison->addWidget(improvement_text_);
  comparison_row_->hide();
  score_line->addSpacing(20);
  score_line->addWidget(comparison_row_);
  score_line->addStretch(1);
  column->addLayout(score_line);
  column->addSpacing(8);
  section_->hide();
  // Has to come last: it writes to the heading, the history button and the score label, which are
  // null until created above.
  retext(get_lang_());
}

// Renews only the texts that do not depend on a result. Table rows and the improvement text keep
// the language of the display call that made them, so after a change of language they need another
// display call.
void BenchmarkPanel::retext(const std::string& lang) {
  heading_->setText(text_("benchmark_title", lang).toUpper());
  history_button_->setToolTip(text_("benchmark_history", lang));
  score_label_->setText(text_("benchmark_score", lang));
}

// Must get the same widths as the rows below it, because the columns line up only through equal
// fixed cell widths. With kPanelWidths a single run has cells of 200 and 150, a comparison cells
// of 180, 100, 100 and 120.
QWidget* metric_header_row(const utils::ColorTable& colors, bool comparison, const PanelText& text,
                           const std::string& lang, const TableWidths& widths) {
  QFrame* row = table_row(colors, true);
  QHBoxLayout* layout = row_layout(row);
  const TextStyle head{.size = 12, .color = colors.text_muted, .weight = QFont::Bold};
  if (!comparison) {
    layout->addWidget(cell(QStringLiteral("METRIC"), widths.single_label, Qt::AlignLeft, head));
    layout->addWidget(cell(QStringLiteral("VALUE"), widths.single_value, Qt::AlignRight, head));
  } else {
    layout->addWidget(cell(QStringLiteral("METRIC"), widths.label, Qt::AlignLeft, head));
    layout->addWidget(
        cell(text("benchmark_before", lang).toUpper(), widths.before, Qt::AlignRight, head));
    layout->addWidget(
        cell(text("benchmark_after", lang).toUpper(), widths.after, Qt::AlignRight, head));
    layout->addWidget(
        cell(text("benchmark_improvement", lang).toUpper(), widths.cell, Qt::AlignCenter, head));
  }
  // Takes up the spare width, so the fixed cells stay packed at the left as they do in the rows.
  layout->addStretch(1);
  return row;
}

QWidget* single_row(const utils::ColorTable& colors, const QString& label, const QString& value,
                    const TableWidths& widths) {
  QFrame* row = table_row(colors, false);
  QHBoxLayout* layout = row_layout(row);
  layout->addWidget(cell(label, widths.single_label, Qt::AlignLeft,
                         {.size = 14, .color = colors.text_primary, .weight = QFont::Medium}));
  layout->addWidget(
      cell(value, widths.single_value, Qt::AlignRight, {.size = 14, .color = colors.text_primary}));
  layout->addStretch(1);
  return row;
}

// The texts arrive fully formatted, and is_improvement decides nothing but the chip's colour.
// There is no neutral colour: a metric without change is drawn as success or error, as the caller
// says.
QWidget* result_row(const utils::ColorTable& colors, const QString& label, const QString& before,
                    const QString& after, const QString& diff_text, bool is_improvement,
                    const TableWidths& widths) {
  QFrame* row = table_row(colors, false);
  QHBoxLayout* layout = row_layout(row);
  layout->addWidget(cell(label, widths.label, Qt::AlignLeft,
                         {.size = 14, .color = colors.text_primary, .weight = QFont::Medium}));
  layout->addWidget(
      cell(before, widths.before, Qt::AlignRight, {.size = 14, .color = colors.text_muted}));
  layout->addWidget(
      cell(after, widths.after, Qt::AlignRight, {.size = 14, .color = colors.text_primary}));
  QLabel* chip =
      tinted_chip(diff_text, is_improvement ? colors.success : colors.error, 13, QFont::DemiBold);
  chip->setObjectName(QStringLiteral("bench_improvement_cell"));
  chip->setFixedWidth(widths.cell);
  layout->addWidget(chip);
  layout->addStretch(1);
  return row;
}

// The order is that of metric_rows(), not of the results. The widgets come back without a parent,
// so the caller has to put them into a layout.
std::vector<QWidget*> single_value_rows(const utils::ColorTable& colors,
                                        const utils::BenchmarkResults& results,
                                        const PanelText& text, const std::string& lang,
                                        const TableWidths& widths) {
  std::vector<QWidget*> rows;
  for (const MetricRow& metric : metric_rows()) {
    const auto value = metric.value(results);
    // A metric without a value gets no row at all, so results that hold none give an empty list
    // and the table shows only its header.
    if (!value) continue;
    rows.push_back(single_row(colors, text(metric.label_key, lang),
                              to_qstring(format_metric(*value, metric.format)), widths));
  }
  return rows;
}

std::vector<QWidget*> comparison_rows(const utils::ColorTable& colors,
                                      const utils::BenchmarkComparison& comparison,
                                      const PanelText& text, const std::string& lang,
                                      const TableWidths& widths) {
  std::vector<QWidget*> rows;
  for (const MetricRow& metric : metric_rows()) {
    // The lookup goes by comparison_key, the label by label_key. A null result means the
    // comparison lacks this metric, and its row is left out.
    const utils::MetricChange* change = comparison.find(metric.comparison_key);
    if (!change) continue;
    const ImprovementCell improvement = improvement_cell(*change);
    rows.push_back(result_row(colors, text(metric.label_key, lang),
                              to_qstring(format_metric(change->before, metric.format)),
                              to_qstring(format_metric(change->after, metric.format)),
                              to_qstring(improvement.text), improvement.is_improvement, widths));
  }
  return rows;
}

// Builds a row at the panel's widths without adding it to the table; the caller places it.
QWidget* BenchmarkPanel::build_single_row(const QString& label, const QString& value) const {
  return single_row(colors_, label, value, kPanelWidths);
}

QWidget* BenchmarkPanel::build_result_row(const QString& label, const QString& before,
                                          const QString& after, const QString& diff_text,
                                          bool is_improvement) const {
  return result_row(colors_, label, before, after, diff_text, is_improvement, kPanelWidths);
}

// Empties the table, the old header included, and fills it anew. Afterwards index 0 of the layout
// is the header and row i stands at i + 1, so five metrics make six items.
void BenchmarkPanel::replace_rows(QWidget* header, const std::vector<QWidget*>& rows) {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    // Deleting a layout item does not delete its widget, so the widget is handed to retire first;
    // otherwise the old row would stay a child of the card.
    if (QWidget* widget = item->widget()) retire(widget);
    delete item;
  }
  rows_->addWidget(header);
  for (QWidget* row : rows) rows_->addWidget(row);
}

void BenchmarkPanel::display_initial_benchmark(const utils::BenchmarkResults& results, int score) {
  const std::string lang = get_lang_();
  replace_rows(metric_header_row(colors_, false, text_, lang, kPanelWidths),
               single_value_rows(colors_, results, text_, lang, kPanelWidths));
  score_text_->setText(QString::number(score));
  // An earlier comparison may have left this row visible.
  comparison_row_->hide();
  section_->show();
}

// The large score and the right-hand score of the comparison row both get score_after. Going from
// 60 to 75 shows an arrow and the improvement text, 70 to 70 an equals sign with 0 percent, and 75
// to 60 an arrow with no text.
void BenchmarkPanel::display_comparison_benchmark(const utils::BenchmarkComparison& comparison,
                                                  int score_before, int score_after) {
  const std::string lang = get_lang_();
  replace_rows(metric_header_row(colors_, true, text_, lang, kPanelWidths),
               comparison_rows(colors_, comparison, text_, lang, kPanelWidths));
  score_text_->setText(QString::number(score_after));
  before_score_->setText(QString::number(score_before));
  after_score_->setText(QString::number(score_after));
  const QString overall = text_("benchmark_overall_improvement", lang);
  if (score_after > score_before) {
    arrow_->setText(QStringLiteral("→"));
    // replace works in place, so it runs on a copy of the const template.
    improvement_text_->setText(QString(overall).replace(
        QStringLiteral("{percent}"),
        QString::number(utils::improvement_percent(score_before, score_after))));
    set_label_color(improvement_text_, colors_.accent);
  } else if (score_after == score_before) {
    arrow_->setText(QStringLiteral("="));
    improvement_text_->setText(QString(overall).replace(QStringLiteral("{percent}"), "0"));
    set_label_color(improvement_text_, colors_.text_muted);
  } else {
    arrow_->setText(QStringLiteral("→"));
    // Removes the text an earlier comparison may have left. The colour can stay, because both
    // branches that set a text also set its colour.
    improvement_text_->clear();
  }
  comparison_row_->show();
  section_->show();
}

// Changes the large number only; the table, the comparison row and the visibility of the section
// stay as they are.
void BenchmarkPanel::show_score(int score) { score_text_->setText(QString::number(score)); }

// The contents are kept, and the next display call shows the section again.
void BenchmarkPanel::hide() { section_->hide(); }

}  // namespace views

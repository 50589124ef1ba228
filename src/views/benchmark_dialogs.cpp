/*
 * Builds the overlay dialogs that list past benchmark runs and show one run in detail, and puts
 * them on the page one at a time. The list is loaded afresh whenever it is opened; clicking a card
 * closes it and opens the detail, whose back button closes that and builds the list again. Opening
 * goes through one helper that removes the dialog it opened before, so the pointer to the current
 * dialog is the state the steps share. Clearing the history rewrites nothing on screen: it acts on
 * the file and closes the list.
 */
#include "views/benchmark_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "utils/scoring.h"
#include "views/benchmark_cells.h"
#include "views/icons.h"
#include "views/overlay_host.h"
#include "views/scan_widgets.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

// Scoring picks a colour key for the score; if the table has no such key, the accent colour stands
// in, so a label is still given a colour.
std::string_view score_color(const utils::ColorTable& colors, int score) {
  return colors.find(utils::get_score_color_key(score)).value_or(colors.accent);
}

// The sign alone decides: a gain takes the accent colour, a loss the error colour and exactly 0
// the muted one.
std::string_view change_color(const utils::ColorTable& colors, int pct) {
  return pct > 0 ? colors.accent : pct < 0 ? colors.error : colors.text_muted;
}

// A frameless scroll area of `size` over `content` that shows the dialog's ground: without its
// rule the viewport would fill with the palette's light window colour.
QScrollArea* dialog_scroll(QWidget* content, const QString& name, QSize size) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(name);
  scroll->setFixedSize(size);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  content->setObjectName(name + QStringLiteral("_content"));
  scroll->setStyleSheet(QStringLiteral("QScrollArea#%1, QWidget#%1_content { background: "
                                       "transparent; }")
                            .arg(name));
  scroll->setWidget(content);
  return scroll;
}

// The object name doubles as the selector of the button's own style rule, so it has to be a valid
// style sheet identifier. An empty icon name leaves the button with its caption only.
QPushButton* dialog_button(const QString& caption, std::string_view icon, std::string_view color,
                           const char* name) {
  auto* button = new QPushButton(caption);
  button->setObjectName(QString::fromLatin1(name));
  if (!icon.empty()) button->setIcon(icon_image(icon, 18, to_qcolor(color)));
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton#%1 { color: %2; background: transparent; "
                                       "border: none; font-size: 14px; padding: 8px 12px; }")
                            .arg(QString::fromLatin1(name), css_color(color)));
  return button;
}

QWidget* title_row(const QString& title, const utils::ColorTable& colors, bool with_icon) {
  auto* row = new QWidget;
  QHBoxLayout* layout = bare_row(8, row);
  if (with_icon) {
    QLabel* icon = make_icon_label("bar_chart", 22);
    set_label_color(icon, colors.accent);
    layout->addWidget(icon);
  }
  layout->addWidget(
      styled_label(title, {.size = 18, .color = colors.text_primary, .weight = QFont::Bold}));
  layout->addStretch(1);
  return row;
}

// A comparison without metrics counts as a single run, because its table would have a header and
// no rows. The detail view then falls back to the run's own results.
bool is_comparison_run(const utils::BenchmarkHistoryEntry& entry) {
  return entry.comparison && !entry.comparison->metrics.empty();
}

}  // namespace

// The scan score takes precedence when the entry has one; otherwise the benchmark's own score is
// used. The card's badge and the detail view both go through here, so they agree on the number.
int shown_score(const utils::BenchmarkHistoryEntry& entry) {
  return entry.scan_score.value_or(entry.score);
}

// The language is asked for through a function rather than stored, so each dialog is built in the
// language current when it opens. The history loader may be empty, but the logger must not be
// null, since clearing the history dereferences it.
BenchmarkDialogs::BenchmarkDialogs(OverlayHost& page, PanelText get_text,
                                   std::function<std::string()> get_lang_fn,
                                   const utils::ColorTable& colors, HistoryLoader load_history_fn,
                                   std::filesystem::path benchmark_history_file,
                                   std::shared_ptr<spdlog::logger> logger)
    : page_(page),
      text_(std::move(get_text)),
      get_lang_(std::move(get_lang_fn)),
      colors_(colors),
      load_history_(std::move(load_history_fn)),
      history_file_(std::move(benchmark_history_file)),
      logger_(std::move(logger)) {}

// Removes the earlier dialog before showing the new one, so two of them do not stack. The pointer
// is set before the dialog is shown, which lets the close handlers find it from then on.
void BenchmarkDialogs::open(OverlayDialog* dialog) {
  if (open_) page_.remove_dialog(open_);
  open_ = dialog;
  page_.show_dialog(dialog);
}

void BenchmarkDialogs::_close_history_dlg() {
  if (open_) page_.remove_dialog(open_);
}

// Takes the language once and hands it down, so the title, the cards and the buttons of one dialog
// cannot differ. A missing loader is treated like an empty history.
void BenchmarkDialogs::show_history() {
  const std::string lang = get_lang_();
  const auto entries =
      load_history_ ? load_history_() : std::vector<utils::BenchmarkHistoryEntry>{};
  auto* dialog = new OverlayDialog(false, to_qcolor(colors_.bg_primary));
  dialog->setObjectName(QStringLiteral("benchmark_history_dialog"));
  dialog->set_title(title_row(text_("benchmark_history", lang), colors_, false));
  QPushButton* close =
      dialog_button(text_("close", lang), {}, colors_.text_secondary, "history_close");
  // The dialog is the connection's context object, so the handler is disconnected when the dialog
  // is destroyed. It captures this object, which therefore has to live as long as the dialog can
  // be clicked.
  QObject::connect(close, &QPushButton::clicked, dialog, [this] { _close_history_dlg(); });
  // With no entries there is nothing to scroll or clear, so this dialog gets a plain message and
  // the close button, and the method ends here.
  if (entries.empty()) {
    dialog->set_content(
        styled_label(text_("benchmark_history_empty", lang), {.color = colors_.text_muted}));
    dialog->set_actions({close});
    open(dialog);
    return;
  }
  auto* cards = new QWidget;
  QVBoxLayout* column = bare_column(6, cards);
  // Walks the loaded list backwards, so the entry loaded last becomes the top card.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    column->addWidget(history_card(*it, lang));
  // Takes up the spare height, so a few cards stay together at the top instead of spreading over
  // the scroll area.
  column->addStretch(1);
  dialog->set_content(dialog_scroll(cards, QStringLiteral("history_scroll"), {440, 400}));
  QPushButton* clear = dialog_button(text_("benchmark_history_clear", lang), "delete",
                                     colors_.error, "history_clear");
  QObject::connect(clear, &QPushButton::clicked, dialog, [this] { _clear_benchmark_history(); });
  dialog->set_actions({clear, close}, OverlayDialog::ActionLayout::spread);
  open(dialog);
}

// The whole card is one push button with a layout inside, which gives it clicks and keyboard focus
// without extra event code. The score change, when known, goes on the left and the score badge on
// the right.
QWidget* BenchmarkDialogs::history_card(const utils::BenchmarkHistoryEntry& entry,
                                        const std::string& lang) {
  // Runs on across all cards and dialogs, so every card has its own object name and its style rule
  // matches that card alone. It is a plain int without locking, which suits widget code that stays
  // on the GUI thread.
  static int count = 0;
  auto* card = new QPushButton;
  const QString name = QStringLiteral("history_card_%1").arg(++count);
  card->setObjectName(name);
  card->setProperty("history_card", true);
  card->setCursor(Qt::PointingHandCursor);
  card->setStyleSheet(QStringLiteral("QPushButton#%1 { background-color: %2; border: 1px solid %3; "
                                     "border-radius: 10px; text-align: left; }")
                          .arg(name, css_color(colors_.bg_card), css_color(colors_.border)));
  QHBoxLayout* layout = bare_row(10, card);
  layout->setContentsMargins(14, 10, 14, 10);
  auto* left = new QWidget;
  // Without this the child widgets would be the mouse target in place of the card; the badge and
  // the chevron below are set the same way. The attribute also covers the labels inside this
  // widget.
  left->setAttribute(Qt::WA_TransparentForMouseEvents);
  QVBoxLayout* lines = bare_column(4, left);
  QHBoxLayout* first = bare_row(8);
  QLabel* icon = make_icon_label("bar_chart", 18);
  set_label_color(icon, colors_.accent);
  first->addWidget(icon);
  first->addWidget(
      styled_label(to_qstring(history_date(entry.timestamp)),
                   {.size = 14, .color = colors_.text_primary, .weight = QFont::Medium}));
  first->addStretch(1);
  lines->addLayout(first);
  QHBoxLayout* second = bare_row(6);
  // Both scan scores are needed to show a change; with either one missing, the line holds just the
  // score caption and the number appears in the badge.
  if (entry.scan_score && entry.scan_score_before) {
    const int earlier = *entry.scan_score_before;
    const int now = *entry.scan_score;
    const int pct = score_change_percent(earlier, now);
    second->addWidget(
        styled_label(QString::number(earlier), {.size = 13, .color = colors_.text_muted}));
    second->addWidget(styled_label(QStringLiteral("→"), {.size = 13, .color = colors_.text_muted}));
    second->addWidget(
        styled_label(QString::number(now), {.size = 13, .color = colors_.text_primary}));
    // Only a gain gets an arrow. For example, 60 to 75 reads "↑ 25%", a loss carries the minus
    // sign of the number itself, and no change reads "0%".
    const QString chip =
        pct > 0 ? QStringLiteral("↑ %1%").arg(pct) : QStringLiteral("%1%").arg(pct);
    QLabel* change = tinted_chip(chip, change_color(colors_, pct), 12, QFont::DemiBold);
    change->setObjectName(QStringLiteral("history_change"));
    second->addWidget(change);
  } else {
    second->addWidget(
        styled_label(text_("benchmark_score", lang), {.size = 13, .color = colors_.text_muted}));
  }
  second->addStretch(1);
  lines->addLayout(second);
  layout->addWidget(left, 1);
  const int score = shown_score(entry);
  QLabel* badge =
      styled_label(QString::number(score),
                   {.size = 22, .color = score_color(colors_, score), .weight = QFont::Bold});
  badge->setObjectName(QStringLiteral("history_score"));
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(badge);
  QLabel* chevron = make_icon_label("chevron_right", 20);
  set_label_color(chevron, colors_.text_muted);
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(chevron);
  // A push button takes its size hint from its own text and icon, not from the layout placed in
  // it, so without a minimum height the column could squeeze the card below its contents.
  card->setMinimumHeight(64);
  // The handler keeps its own copy of the entry, because the list it came from is local to the
  // method that builds the dialog and is gone by the time of a click.
  QObject::connect(card, &QPushButton::clicked, card, [this, entry] { show_detail(entry); });
  return card;
}

void BenchmarkDialogs::show_detail(const utils::BenchmarkHistoryEntry& entry) {
  const std::string lang = get_lang_();
  _close_history_dlg();
  auto* dialog = new OverlayDialog(false, to_qcolor(colors_.bg_primary));
  dialog->setObjectName(QStringLiteral("benchmark_detail_dialog"));
  dialog->set_title(title_row(to_qstring(history_date(entry.timestamp)), colors_, true));
  QWidget* content = detail_content(entry, lang);
  // Narrower than the 480 of the scroll area, which leaves 20 pixels for the vertical scroll bar
  // so that it does not cover the last column.
  content->setFixedWidth(460);
  dialog->set_content(dialog_scroll(content, QStringLiteral("detail_scroll"), {480, 400}));
  QPushButton* back =
      dialog_button(text_("benchmark_history", lang), "arrow_back", colors_.accent, "detail_back");
  QObject::connect(back, &QPushButton::clicked, dialog, [this] { _back_to_history(); });
  QPushButton* close =
      dialog_button(text_("close", lang), {}, colors_.text_secondary, "detail_close");
  QObject::connect(close, &QPushButton::clicked, dialog, [this] { _close_history_dlg(); });
  dialog->set_actions({back, close}, OverlayDialog::ActionLayout::spread);
  open(dialog);
}

// Header and rows must be built for the same kind of run and with the same widths, or the columns
// would not line up; one flag therefore selects both, and later the score line too.
QWidget* BenchmarkDialogs::detail_content(const utils::BenchmarkHistoryEntry& entry,
                                          const std::string& lang) const {
  auto* content = new QWidget;
  QVBoxLayout* column = bare_column(0, content);
  const bool comparison = is_comparison_run(entry);
  column->addWidget(metric_header_row(colors_, comparison, text_, lang, kDialogWidths));
  const auto rows = comparison
                        ? comparison_rows(colors_, *entry.comparison, text_, lang, kDialogWidths)
                        : single_value_rows(colors_, entry.results, text_, lang, kDialogWidths);
  for (QWidget* row : rows) column->addWidget(row);
  column->addSpacing(14);
  QHBoxLayout* line = bare_row(10);
  line->addStretch(1);
  const int shown = shown_score(entry);
  if (comparison) {
    // Scan scores come first, then the scores stored with the comparison. With no earlier score at
    // all the value is 0, for which the percent helper returns 0, so the chip shows no change
    // instead of dividing by zero.
    const int before = entry.scan_score_before.value_or(entry.score_before.value_or(0));
    const int after = entry.scan_score.value_or(entry.score_after.value_or(shown));
    const int pct = score_change_percent(before, after);
    // Returns a fresh text with the score put in place of its marker; a translation without the
    // marker comes out unchanged.
    const auto fill = [&](std::string_view key, int score) {
      return text_(key, lang).replace(QStringLiteral("{score}"), QString::number(score));
    };
    line->addWidget(styled_label(fill("benchmark_score_before", before),
                                 {.size = 14, .color = colors_.text_muted}));
    line->addWidget(styled_label(QStringLiteral("→"), {.size = 14, .color = colors_.text_muted}));
    QLabel* after_label =
        styled_label(fill("benchmark_score_after", after),
                     {.size = 14, .color = score_color(colors_, shown), .weight = QFont::Bold});
    after_label->setObjectName(QStringLiteral("detail_after"));
    line->addWidget(after_label);
    QLabel* chip = tinted_chip(text_("benchmark_overall_improvement", lang)
                                   .replace(QStringLiteral("{percent}"), QString::number(pct)),
                               change_color(colors_, pct), 12, QFont::DemiBold);
    chip->setObjectName(QStringLiteral("detail_change"));
    line->addWidget(chip);
  } else {
    line->addWidget(styled_label(text_("benchmark_score", lang),
                                 {.size = 14, .color = colors_.text_secondary}));
    QLabel* score =
        styled_label(QString::number(shown),
                     {.size = 22, .color = score_color(colors_, shown), .weight = QFont::Bold});
    score->setObjectName(QStringLiteral("detail_score"));
    line->addWidget(score);
  }
  line->addStretch(1);
  column->addLayout(line);
  column->addStretch(1);
  return content;
}

// Builds the list anew instead of bringing the old one back, so it reflects what the loader
// returns at that moment.
void BenchmarkDialogs::_back_to_history() {
  _close_history_dlg();
  show_history();
}

// A failed clear is logged and the dialog closes all the same; opening the history again then
// shows whatever the loader still finds.
void BenchmarkDialogs::_clear_benchmark_history() {
  if (!utils::clear_benchmark_history(history_file_, *logger_)) {
    logger_->warn("Could not clear benchmark history: the file could not be written");
  }
  _close_history_dlg();
}

}  // namespace views

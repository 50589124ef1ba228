/*
 * Shows a scan's issues as tickable rows, runs the fixes the user left ticked, and redraws the
 * list with what remains. update_results_list builds the rows from the shared scan result and
 * fills selected_issues, which the checkboxes then edit and optimize_selected_issues reads. That
 * method claims the busy flag and hands a copy of the chosen issues to run_optimization on a
 * worker thread, which makes its own widget changes through post. The scan result, the ticks and
 * the booster state are shared under state_lock. finish_optimization must swap in the reduced scan
 * result before the closing post redraws the list, because that post takes its score and rows from
 * it.
 */
#include "views/results_list.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>

#include <fmt/format.h>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "optimizers/optimizer.h"
#include "utils/numbers.h"
#include "utils/scanner.h"
#include "utils/scoring.h"
#include "views/benchmark_panel.h"
#include "views/busy_hold.h"
#include "views/icons.h"
#include "views/overlay_host.h"
#include "views/scan_widgets.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

using namespace std::chrono_literals;
using utils::Issue;

constexpr std::size_t kDescriptionCut = 80;
constexpr int kProgressCut = 35;
// Compared for exact equality with the entries of outcome.applied in run_optimization. If the
// wording differs by one character, the two timer settings are no longer written.
constexpr std::string_view kTimerApplied = "Timer resolution 0.5ms";
constexpr const char* kRestorePointName = "Torvane - Before Optimization";
// Arguments for the Windows shutdown tool: /r restarts, /t 5 waits five seconds first, and /c
// gives the message shown to the user.
const std::vector<std::string> kRestartCommand = {
    "shutdown", "/r", "/t", "5", "/c", "Torvane - Restarting to apply optimizations"};

// These two tests decide both what listed_issues keeps and where it sorts it. One looks at the
// category and the other at the fix action, so an issue can satisfy both.
bool is_full_issue(const Issue& issue) { return issue.category == "full"; }
bool is_bloatware(const Issue& issue) { return issue.fix_action == utils::kFixRemoveBloatware; }

// The first run of digits of `text`; empty when it has none.
std::string first_digits(std::string_view text) {
  // For "about 850 MB" start is 6 and end is 9, so three characters are taken and the answer is
  // "850".
  const auto start = text.find_first_of("0123456789");
  if (start == std::string_view::npos) return {};
  const auto end = text.find_first_not_of("0123456789", start);
  // When the digits run to the end of the text, end is npos. It is then passed on as the length,
  // which makes substr take everything that is left.
  return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

// Shortens a description for its row. The length is measured on the QString, in UTF-16 units,
// because cutting the UTF-8 bytes could split an accented letter in the middle. 80 units pass
// unchanged, while 81 become the first 80 plus three dots.
std::string cut_description(const std::string& text) {
  const QString shown = to_qstring(text);
  if (shown.size() <= static_cast<qsizetype>(kDescriptionCut)) return text;
  return (shown.left(static_cast<qsizetype>(kDescriptionCut)) + QStringLiteral("..."))
      .toStdString();
}

// An empty fill means a badge without a background, which is how issue_row draws the INFO badge.
QString badge_style(std::string_view color, std::string_view fill) {
  return QStringLiteral(
             "color: %1; background-color: %2; border-radius: 3px; padding: 2px 6px; "
             "font-size: 11px; font-weight: bold;")
      .arg(css_color(color), fill.empty() ? QStringLiteral("transparent") : css_color(fill));
}

}  // namespace

// Links a fix action to the text keys of its title and description. The table is built on the
// first call and shared afterwards. The actions are unique, so the order of the entries has no
// effect on a lookup; an action left out here shows the scanner's own wording in whatever language
// that was written.
const std::vector<IssueTexts>& issue_translation_map() {
  static const std::vector<IssueTexts> map = {
      {"quick_power", "issue_high_performance_power", "issue_desc_high_performance_power"},
      {"quick_gamemode", "issue_windows_game_mode", "issue_desc_windows_game_mode"},
      {"quick_fullscreen", "issue_fullscreen_optimizations", "issue_desc_fullscreen_optimizations"},
      {"quick_cpu_priority", "issue_gaming_cpu_priority", "issue_desc_gaming_cpu_priority"},
      {"quick_gamebar", "issue_game_bar_dvr", "issue_desc_game_bar_dvr"},
      {"quick_background_apps", "issue_background_apps", "issue_desc_background_apps"},
      {"quick_transparency", "issue_transparency_effects", "issue_desc_transparency_effects"},
      {"quick_visual", "issue_visual_effects", "issue_desc_visual_effects"},
      {"quick_animations", "issue_window_animations", "issue_desc_window_animations"},
      {"quick_hwaccel", "issue_hardware_acceleration", "issue_desc_hardware_acceleration"},
      {"quick_nagle", "issue_nagle_algorithm", "issue_desc_nagle_algorithm"},
      {"quick_tcp", "issue_tcp_optimization", "issue_desc_tcp_optimization"},
      {"quick_network_throttling", "issue_network_throttling", "issue_desc_network_throttling"},
      {"quick_prefetch", "issue_prefetch_settings", "issue_desc_prefetch_settings"},
      {"quick_advertising", "issue_advertising_id", "issue_desc_advertising_id"},
      {"quick_feedback", "issue_feedback_diagnostics", "issue_desc_feedback_diagnostics"},
      {"quick_notifications", "issue_notification_suggestions",
       "issue_desc_notification_suggestions"},
      {"power_advanced", "issue_advanced_power", "issue_desc_advanced_power"},
      {"power_usb", "issue_usb_power", "issue_desc_usb_power"},
      {"memory_compression", "issue_memory_compression", "issue_desc_memory_compression"},
      {"network_autotuning", "issue_network_autotuning", "issue_desc_network_autotuning"},
      {"services_unnecessary", "issue_sysmain_service", "issue_desc_sysmain_service"},
      {"disk_ssd", "issue_ssd_optimization", "issue_desc_ssd_optimization"},
      {"disk_hibernation", "issue_hibernation", "issue_desc_hibernation"},
      {"privacy_cortana", "issue_cortana", "issue_desc_cortana"},
      {"clean_temp", "issue_large_temp_files", "issue_desc_large_temp_files"},
      {"remove_bloatware", "debloat_remove_bloatware", "debloat_remove_bloatware_desc"},
  };
  return map;
}

// Gives the title and description to show for an issue, looked up by its fix action rather than by
// its title. The result is uncut; issue_row shortens the description afterwards.
std::pair<std::string, std::string> get_translated_issue(const Issue& issue, std::string_view lang,
                                                         const ViewContext& ctx) {
  const auto& map = issue_translation_map();
  const auto it = std::find_if(map.begin(), map.end(), [&](const IssueTexts& texts) {
    return texts.fix_action == issue.fix_action;
  });
  // An action without an entry keeps the texts the scan supplied, and only an empty title is
  // replaced.
  if (it == map.end()) {
    return {issue.title.empty() ? "Unknown" : issue.title, issue.description};
  }
  std::string description(ctx.get_text(it->description_key, lang));
  // The translated text knows nothing of the measured size, so the number is taken from the scan's
  // own description. With "850 MB" there, "{size}" in the translation becomes "850"; the 6 is the
  // length of that placeholder. Without digits or without a placeholder the translation stays as
  // it is.
  if (issue.fix_action == utils::kFixCleanTemp) {
    const std::string size = first_digits(issue.description);
    const auto at = description.find("{size}");
    if (!size.empty() && at != std::string::npos) description.replace(at, 6, size);
  }
  return {std::string(ctx.get_text(it->title_key, lang)), description};
}

// Picks the issues worth a row and puts them in display order. Issues of the debloat category are
// dropped, apart from the one whose action removes bloatware.
std::vector<Issue> listed_issues(const std::vector<Issue>& issues) {
  std::vector<Issue> listed;
  for (const Issue& issue : issues) {
    if (issue.category != "debloat" || is_bloatware(issue)) listed.push_back(issue);
  }
  // Ordinary issues come first, then bloatware removal, then the full category. The full test is
  // made first, so an issue that meets both tests goes last.
  const auto group = [](const Issue& issue) {
    return is_full_issue(issue) ? 2 : is_bloatware(issue) ? 1 : 0;
  };
  // The sort has to be stable to keep the scan's order inside a group. Full A, quick B, bloatware
  // C and quick D come out as B, D, C, A.
  std::stable_sort(listed.begin(), listed.end(),
                   [&](const Issue& a, const Issue& b) { return group(a) < group(b); });
  return listed;
}

ResultsList::ResultsList(ViewContext& ctx, ResultsHeader header, BenchmarkPanel& panel)
    : ctx_(ctx), header_(header), panel_(panel) {
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("results_list"));
  rows_ = bare_column(8, list_);
  // The stretch takes up the spare height so that rows stay at the top. clear_rows removes it with
  // the rest, which is why update_results_list adds a new one when it finishes.
  rows_->addStretch(1);
}

QString ResultsList::text(std::string_view key, std::string_view lang) const {
  return to_qstring(ctx_.get_text(key, lang));
}

// The way from the worker thread to the widgets. `what` names the step for the log, and list_ is
// the widget the call is tied to.
void ResultsList::post(const char* what, std::function<void()> fn) {
  post_to_ui_logged(list_, ctx_.logger, what, std::move(fn));
}

// Empties the layout, including stretches and spacers, and forgets the pointers to the old rows.
void ResultsList::clear_rows() {
  while (rows_->count() > 0) {
    // takeAt hands the item over to the caller, so it is deleted here. Deleting a layout item does
    // not delete its widget, which therefore goes to retire first; spacers have no widget.
    QLayoutItem* item = rows_->takeAt(0);
    if (QWidget* widget = item->widget()) retire(widget);
    delete item;
  }
  // Both lists hold raw pointers to the rows and checkboxes just retired, so they must be emptied
  // along with the layout.
  containers_->clear();
  container_rows_->clear();
}

void ResultsList::add_message_row(QWidget* row) { rows_->addWidget(row); }

// Redoes just the caption of the optimize button, in the language get_lang reports. The rows keep
// their texts until update_results_list builds them again.
void ResultsList::retext(const std::string& lang) {
  (void)lang;
  _update_counter();
}

// Rebuilds the rows, the header and the selection from the current scan result. state_lock is held
// to the end, so helpers called from here must not take it themselves. With new_scan set, old
// ticks and failure marks are forgotten.
void ResultsList::update_results_list(bool new_scan) {
  const std::string lang = ctx_.get_lang();
  std::lock_guard guard(ctx_.state_lock);
  // The old ticks are set aside and the map starts empty, so actions that no longer have a row
  // cannot stay selected. The early returns below leave it empty, which disables the optimize
  // button.
  const auto previous = std::exchange(ctx_.state.selected_issues, {});
  if (new_scan) failed_fixes_.clear();
  clear_rows();
  const auto result = ctx_.state.scan_results;
  // Each way out below ends with this step: the stretch has to follow the last row, and the
  // counter has to see the finished selection.
  const auto finish = [this] {
    rows_->addStretch(1);
    _update_counter();
  };
  if (!result) {
    add_message_row(styled_label(text("no_scan_results", lang), {.color = ctx_.colors.text_muted}));
    finish();
    return;
  }
  const std::vector<Issue> listed = listed_issues(result->issues);
  const int score = result->overall_score;
  // Counted over the listed issues, so the number in the header does not include debloat issues
  // that were filtered out.
  const auto fixable = static_cast<int>(
      std::count_if(listed.begin(), listed.end(), [](const Issue& i) { return i.fixable; }));

  // Both conditions are needed. A score of 100 with a fixable issue left still shows the list,
  // while a full score with nothing but informational issues shows the card in place of their
  // rows.
  if (score >= 100 && fixable == 0) {
    header_.score_text->setText(QStringLiteral("100"));
    set_label_color(header_.score_text, ctx_.colors.success);
    header_.optimize_now_btn->hide();
    header_.issues_count_text->clear();
    add_message_row(max_performance_card(lang));
    if (!result->debloat_applied) {
      rows_->addSpacing(20);
      add_message_row(debloat_invitation(lang));
    }
    finish();
    return;
  }
  header_.issues_count_text->setText(
      fixable == 0 ? QString()
                   : text("x_optimizations_available", lang)
                         .replace(QStringLiteral("{count}"), QString::number(fixable)));
  header_.optimize_now_btn->setVisible(fixable > 0);
  refresh_benchmark_panel();

  // Reached with a score below 100, since a full score with no fixable issue has already returned
  // above. The success text set here replaces the empty count written a few lines earlier.
  if (listed.empty()) {
    auto* row = new QWidget;
    QHBoxLayout* layout = bare_row(10, row);
    layout->setContentsMargins(15, 15, 15, 15);
    QLabel* icon = make_icon_label("check_circle", 26);
    set_label_color(icon, ctx_.colors.success);
    layout->addWidget(icon);
    layout->addWidget(styled_label(text("no_issues_found", lang), {.color = ctx_.colors.success}));
    layout->addStretch(1);
    add_message_row(row);
    header_.issues_count_text->setText(text("success", lang));
    finish();
    return;
  }
  for (const Issue& issue : listed) {
    bool ticked = false;
    if (issue.fixable && !issue.fix_action.empty()) {
      const auto kept = previous.find(issue.fix_action);
      // A fix starts ticked after a new scan or when it had no entry before; otherwise the user's
      // choice is kept. An unticked "disk_ssd" stays unticked on a plain redraw and is ticked
      // again after a new scan.
      ticked = new_scan || kept == previous.end() || kept->second;
      ctx_.state.selected_issues[issue.fix_action] = ticked;
    }
    rows_->addWidget(issue_row(issue, lang, ticked));
  }
  finish();
}

// Builds one row: checkbox or gap, severity bar, title with badges, and shortened description. The
// caller adds it to the layout. Rows with a checkbox are also recorded in containers_ and
// container_rows_.
QWidget* ResultsList::issue_row(const Issue& issue, const std::string& lang, bool ticked) {
  const utils::ColorTable& colors = ctx_.colors;
  // The number keeps object names distinct within one build, because the row count grows with each
  // row added. Two tickable rows followed by an informational one get 0, 2 and 4.
  QFrame* row =
      styled_box(QStringLiteral("result_row_%1").arg(containers_->size() + rows_->count()),
                 {.fill = colors.bg_hover, .radius = 8, .padding = {10, 10, 10, 10}});
  QHBoxLayout* layout = bare_row(10, row);
  QAbstractButton* checkbox = nullptr;
  // The same condition as in update_results_list, so a row has a checkbox exactly when its action
  // was given an entry in selected_issues.
  if (issue.fixable && !issue.fix_action.empty()) {
    auto* box = new TickBox(colors.accent, colors.bg_dark);
    box->setObjectName(QStringLiteral("result_checkbox"));
    box->setChecked(ticked);
    // The handler outlives this call and the issue it refers to, so it keeps its own copy of the
    // action.
    const std::string fix_action = issue.fix_action;
    // clicked is emitted for the user's clicks and not for setChecked, so setting the initial
    // state does not write to the selection. With the row as context, the connection ends when the
    // row is destroyed.
    QObject::connect(box, &QCheckBox::clicked, row,
                     [this, box, fix_action] { on_checkbox_change(*box, fix_action); });
    layout->addWidget(box);
    checkbox = box;
  } else {
    layout->addSpacing(24);
  }
  auto* bar = new QFrame;
  bar->setFixedSize(4, 40);
  // A severity without a colour of its own falls back to the secondary text colour.
  const std::string_view bar_color =
      ctx_.severity_colors.find(issue.severity).value_or(colors.text_secondary);
  bar->setStyleSheet(
      QStringLiteral("background-color: %1; border-radius: 2px;").arg(css_color(bar_color)));
  layout->addWidget(bar);

  auto* texts = new QWidget;
  QVBoxLayout* column = bare_column(2, texts);
  QHBoxLayout* title_row = bare_row(8);
  const auto [title, description] = get_translated_issue(issue, lang, ctx_);
  QLabel* title_label = styled_label(
      to_qstring(title), {.size = 15, .color = colors.text_primary, .weight = QFont::Medium});
  title_label->setObjectName(QStringLiteral("result_title"));
  title_row->addWidget(title_label);
  const auto add_badge = [&](const QString& caption, std::string_view color,
                             std::string_view fill) {
    auto* badge = new QLabel(caption);
    badge->setObjectName(QStringLiteral("result_badge"));
    badge->setStyleSheet(badge_style(color, fill));
    title_row->addWidget(badge);
  };
  if (issue.fix_action == utils::kFixInstallTimerPersistence) {
    add_badge(text("high_impact", lang), "#FFFFFF", "#CC0000");
  }
  if (!issue.fixable) add_badge(QStringLiteral("INFO"), colors.text_muted, {});
  // failed_fixes_ holds the actions that failed in the last run. Such issues stay in the scan
  // result, so the badge marks which of the remaining rows were tried without success.
  if (failed_fixes_.contains(issue.fix_action)) {
    add_badge(text("error", lang), colors.error, alpha_color(colors.error, "1A"));
  }
  title_row->addStretch(1);
  column->addLayout(title_row);
  QLabel* description_label = styled_label(to_qstring(cut_description(description)),
                                           {.size = 13, .color = colors.text_muted});
  description_label->setObjectName(QStringLiteral("result_description"));
  column->addWidget(description_label);
  layout->addWidget(texts, 1);

  if (checkbox) {
    containers_->push_back({row, checkbox, issue.fix_action});
    container_rows_->push_back(row);
  }
  return row;
}

// Shown in place of the list for a full score. The 100 is written out as fixed text because the
// caller has already checked the score.
QWidget* ResultsList::max_performance_card(const std::string& lang) const {
  const utils::ColorTable& colors = ctx_.colors;
  QFrame* card =
      styled_box(QStringLiteral("max_performance_card"), {.fill = colors.bg_card,
                                                          .radius = 10,
                                                          .padding = {30, 30, 30, 30},
                                                          .border_color = colors.success});
  QVBoxLayout* column = bare_column(0, card);
  const auto centred = [&](QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
  };
  centred(styled_label(QStringLiteral("🏆"), {.size = 40, .color = colors.text_primary}));
  column->addSpacing(10);
  centred(styled_label(text("max_performance_title", lang),
                       {.size = 22, .color = colors.success, .weight = QFont::Bold}));
  column->addSpacing(5);
  QHBoxLayout* score_row = bare_row(0);
  score_row->addStretch(1);
  score_row->addWidget(
      styled_label(text("gaming_score_label", lang), {.size = 16, .color = colors.text_secondary}));
  score_row->addWidget(styled_label(QStringLiteral("100"),
                                    {.size = 16, .color = colors.success, .weight = QFont::Bold}));
  score_row->addWidget(styled_label(QStringLiteral(" ✓"), {.size = 16, .color = colors.success}));
  score_row->addStretch(1);
  column->addLayout(score_row);
  column->addSpacing(10);
  centred(styled_label(text("max_performance_subtitle", lang),
                       {.size = 14, .color = colors.text_secondary}));
  return card;
}

// Offers the debloat page below the full-score card. update_results_list adds it when the scan
// result says debloat has not been applied.
QWidget* ResultsList::debloat_invitation(const std::string& lang) const {
  const utils::ColorTable& colors = ctx_.colors;
  QFrame* card = styled_box(QStringLiteral("debloat_invite_card"), {.fill = colors.bg_dark,
                                                                    .radius = 10,
                                                                    .padding = {20, 20, 20, 20},
                                                                    .border_color = colors.border});
  QVBoxLayout* column = bare_column(0, card);
  QHBoxLayout* title_row = bare_row(10);
  title_row->addWidget(
      styled_label(QStringLiteral("🔓"), {.size = 24, .color = colors.text_primary}));
  title_row->addWidget(
      styled_label(text("debloat_invite_title", lang),
                   {.size = 16, .color = colors.text_primary, .weight = QFont::Bold}));
  title_row->addStretch(1);
  column->addLayout(title_row);
  column->addSpacing(8);
  QLabel* description =
      styled_label(text("debloat_invite_desc", lang), {.size = 13, .color = colors.text_secondary});
  description->setWordWrap(true);
  column->addWidget(description);
  column->addSpacing(15);
  auto* button = new QPushButton(text("debloat_invite_btn", lang));
  button->setObjectName(QStringLiteral("debloat_invite_btn"));
  button->setIcon(icon_image("arrow_forward", 18, to_qcolor(colors.text_primary)));
  // A button draws its icon before its text; reversing the direction puts the arrow after the
  // caption.
  button->setLayoutDirection(Qt::RightToLeft);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton#debloat_invite_btn { background-color: %1; "
                                       "color: %2; font-size: 14px; padding: 8px 16px; "
                                       "border: 1px solid %3; border-radius: 8px; }")
                            .arg(css_color(colors.bg_dark), css_color(colors.text_primary),
                                 css_color(colors.border)));
  QObject::connect(button, &QPushButton::clicked, card, [this] { ctx_.show_view("debloat"); });
  column->addWidget(button, 0, Qt::AlignLeft);
  return card;
}

// Picks one of three states: hidden without a first benchmark, the comparison when both it and the
// later score exist, and otherwise the first benchmark alone. A missing first score is shown as 0.
void ResultsList::refresh_benchmark_panel() {
  // Callers hold state_lock.
  utils::AppState& state = ctx_.state;
  if (!state.benchmark_before) {
    panel_.hide();
    return;
  }
  if (state.benchmark_comparison && state.benchmark_score_after) {
    panel_.display_comparison_benchmark(*state.benchmark_comparison,
                                        state.benchmark_score_before.value_or(0),
                                        *state.benchmark_score_after);
  } else {
    panel_.display_initial_benchmark(*state.benchmark_before,
                                     state.benchmark_score_before.value_or(0));
  }
}

// Counts the entries that are true, not the entries in the map: three fixes with one unticked give
// " (2)". With none ticked the number is left off and the button is disabled. It takes no lock
// because update_results_list calls it while holding state_lock.
void ResultsList::_update_counter() {
  const auto ticked = static_cast<int>(
      std::count_if(ctx_.state.selected_issues.begin(), ctx_.state.selected_issues.end(),
                    [](const auto& entry) { return entry.second; }));
  QString caption = text("optimize_now", ctx_.get_lang());
  if (ticked > 0) caption += QStringLiteral(" (%1)").arg(ticked);
  header_.optimize_now_btn->setText(caption);
  header_.optimize_now_btn->setEnabled(ticked > 0);
}

// Writes one tick to the shared selection. The lock covers just the write and is released before
// the widgets are touched.
void ResultsList::on_checkbox_change(QAbstractButton& control, const std::string& fix_action) {
  {
    std::lock_guard guard(ctx_.state_lock);
    ctx_.state.selected_issues[fix_action] = control.isChecked();
  }
  _update_counter();
  header_.results_header_row->update();
}

// The header row gives way to the progress row and its card, so the optimize button in the header
// and the progress of a run are not shown together.
void ResultsList::show_progress(bool shown) {
  header_.results_header_row->setVisible(!shown);
  header_.results_progress_row->setVisible(shown);
  header_.progress_card->setVisible(shown);
}

// setStyleSheet replaces the whole sheet, so the fill and radius have to be repeated with each new
// border colour. Selecting by object name keeps the border off the frames inside the card.
void ResultsList::set_card_border(std::string_view color) {
  header_.progress_card->setStyleSheet(
      QStringLiteral(
          "QFrame#%1 { background-color: %2; border-radius: 10px; border: 2px solid %3; }")
          .arg(header_.progress_card->objectName(), css_color(ctx_.colors.bg_card),
               css_color(color)));
}

// Starts a run on the UI side: it claims the busy flag, copies the ticked issues, prepares the
// progress card and starts the worker. It returns before any fix has been made.
void ResultsList::optimize_selected_issues() {
  std::shared_ptr<const utils::ScanResult> result;
  {
    std::lock_guard guard(ctx_.state_lock);
    result = ctx_.state.scan_results;
  }
  if (!result) return;
  // A refusal means other work holds the flag, so nothing is changed. The check for a scan result
  // comes first because that return would otherwise have to give the flag back.
  if (!ctx_.set_busy(true)) return;
  // Shared because the worker and the closures it posts both need it. The flag stays held until
  // the last of them releases it on the UI thread.
  auto busy = std::make_shared<BusyHold>(ctx_.set_busy);
  std::vector<Issue> selected;
  {
    std::lock_guard guard(ctx_.state_lock);
    // Copying the issues fixes the set for this run, so later changes to the ticks do not reach
    // the worker.
    for (const Issue& issue : ctx_.state.scan_results->issues) {
      const auto it = ctx_.state.selected_issues.find(issue.fix_action);
      if (issue.fixable && it != ctx_.state.selected_issues.end() && it->second) {
        selected.push_back(issue);
      }
    }
  }
  if (selected.empty()) {
    busy->release();
    ctx_.logger->info("No issues selected for optimization");
    return;
  }
  const std::string lang = ctx_.get_lang();
  // activate_booster switches the bar to its moving form with a range of 0 to 0 and may fail
  // before setting it back, so each run starts by restoring a real range.
  header_.progress_bar->setRange(0, 100);
  header_.progress_bar->setValue(5);
  header_.progress_text->setText(QStringLiteral("5%"));
  set_label_color(header_.progress_text, ctx_.colors.accent);
  header_.progress_status->setText(text("creating_restore_point", lang));
  header_.progress_status->setStyleSheet({});
  set_card_border(ctx_.colors.accent);
  show_progress(true);
  ctx_.page->update();
  start_daemon_thread(QStringLiteral("optimize_selected"),
                      [self = shared_from_this(), selected = std::move(selected), busy]() mutable {
                        self->run_optimization(std::move(selected), std::move(busy));
                      });
}

// Runs on the worker thread. The order matters: restore point, fixes, settings and caches,
// booster, new scan result, and then the redraw on the UI thread.
void ResultsList::run_optimization(std::vector<Issue> selected, std::shared_ptr<BusyHold> busy) {
  const std::string lang = ctx_.get_lang();
  try {
    // Without rights the restore point leads the engine's elevated batch, so the run asks once
    // and the point still precedes every change the batch makes.
    const bool admin = ctx_.optimizer._is_admin();
    std::shared_ptr<const std::atomic<optimizers::StepState>> batched_point;
    if (admin) {
      ctx_._create_restore_point_with_ui(kRestorePointName, header_.progress_status);
    } else {
      batched_point = ctx_.restore_points.queue_with_elevated_batch(kRestorePointName);
    }
    post("Optimize status",
         [this, lang] { header_.progress_status->setText(text("preparing_optimization", lang)); });
    const auto progress = ctx_._make_progress_callback(header_.progress_bar, header_.progress_text,
                                                       header_.progress_status, kProgressCut);
    std::vector<nlohmann::json> issues(selected.begin(), selected.end());
    const optimizers::OptimizeAllResult outcome = ctx_.optimizer.optimize_all(issues, progress);
    // Without rights the point is made inside the batch, so its outcome is known only after
    // optimize_all. Anything but succeeded leads to the warning, also when no point was queued;
    // the flag tells a point that was never run from one that failed.
    if (!admin && !(batched_point && *batched_point == optimizers::StepState::succeeded)) {
      show_missing_restore_point(batched_point && *batched_point == optimizers::StepState::not_run,
                                 kRestorePointName, header_.progress_status, lang, ctx_.colors,
                                 context_sleeper(ctx_));
    }
    const std::set<std::string> failed(outcome.failed_fixes.begin(), outcome.failed_fixes.end());
    if (std::find(outcome.applied.begin(), outcome.applied.end(), kTimerApplied) !=
        outcome.applied.end()) {
      ctx_.app_settings.update([](utils::AppSettings& settings) {
        settings["timer_resolution_applied"] = true;
        settings["timer_resolution_value"] = 0.5;
      });
    }
    {
      // The cached scans describe the machine before the fixes, so they are dropped and cannot be
      // shown as current.
      std::lock_guard guard(ctx_.state_lock);
      ctx_.state.cache_quick.reset();
      ctx_.state.cache_full.reset();
      ctx_.state.cache_debloat.reset();
    }
    // Five selected fixes with two distinct failures are reported as 3. Using a set means an
    // action reported as failed twice is subtracted once.
    const auto applied = static_cast<int>(selected.size() - failed.size());
    post("Optimize result", [this, lang, applied] {
      header_.progress_bar->setValue(100);
      header_.progress_bar->setStyleSheet(
          QStringLiteral("QProgressBar::chunk { background-color: %1; }")
              .arg(css_color(ctx_.colors.success)));
      header_.progress_text->setText(text("done", lang) + QStringLiteral("!"));
      set_label_color(header_.progress_text, ctx_.colors.success);
      header_.progress_status->setText(QStringLiteral("%1 optimizations applied").arg(applied));
      header_.progress_status->setStyleSheet({});  // a restore-point warning coloured it
      set_card_border(ctx_.colors.success);
    });
    activate_booster(lang);
    if (ctx_.mark_optimization_done) ctx_.mark_optimization_done();
    // Leaves the final status on screen for half a second before the closing step hides the
    // progress card.
    context_sleeper(ctx_).sleep_for(500ms);
    // Must come before the next post, which reads the new score and rebuilds the rows from the
    // result stored here.
    finish_optimization(selected, failed);
    // This closure can run after the worker has ended, so it holds its own reference to the list.
    // The failures are stored before the redraw because issue_row reads them for its badges.
    post("Optimize finish", [self = shared_from_this(), failed, busy] {
      self->failed_fixes_ = failed;
      self->show_progress(false);
      // Removes the success colour from the bar so the next run starts with the normal one.
      self->header_.progress_bar->setStyleSheet({});
      int score = 0;
      {
        // The inner scope ends the lock before update_results_list, which takes it again.
        std::lock_guard guard(self->ctx_.state_lock);
        if (self->ctx_.state.scan_results) score = self->ctx_.state.scan_results->overall_score;
      }
      self->header_.score_text->setText(QString::number(score));
      set_label_color(self->header_.score_text,
                      self->ctx_.colors.find(utils::get_score_color_key(score))
                          .value_or(self->ctx_.colors.accent));
      self->update_results_list();
      if (self->ctx_.state.benchmark_score_before) {
        self->panel_.show_score(*self->ctx_.state.benchmark_score_before);
      }
      // The run is over at this point, so the flag is given back before the restart dialog opens;
      // the user can leave that dialog open without blocking other work.
      busy->release();
      self->open_restart_dialog();
      self->ctx_.page->update();
    });
  } catch (const std::exception& e) {
    ctx_.logger->error("Optimize selected failed: {}", e.what());
    // A failed run has to undo what the start set up, or the header would stay hidden and the busy
    // flag held.
    post("Optimize recovery", [this, busy] {
      show_progress(false);
      busy->release();
    });
  }
}

// Turns on the booster for the categories the user has stored, and does nothing when there are
// none. It has its own error handling, so a failure here is logged and the optimization still
// finishes normally.
void ResultsList::activate_booster(const std::string& lang) {
  optimizers::BoosterCategoryChoice categories;
  {
    std::lock_guard guard(ctx_.state_lock);
    if (ctx_.game_booster_state.categories)
      categories = ctx_.game_booster_state.categories->entries();
  }
  if (categories.empty()) return;
  try {
    post("Booster status", [this, lang] {
      header_.progress_status->setText(text("activating_game_booster", lang));
      // In Qt a range of 0 to 0 makes the bar show movement without a percentage, which suits a
      // step that reports no progress.
      header_.progress_bar->setRange(0, 0);
      header_.progress_text->clear();
      set_card_border(ctx_.colors.accent);
    });
    const optimizers::BoostResult boost = ctx_.optimizer.activate_game_booster(categories);
    // This text stands unless the booster reports success; only then are the state and its figures
    // stored and the status replaced.
    QString status = text("game_booster_no_action", lang);
    if (boost.success) {
      {
        std::lock_guard guard(ctx_.state_lock);
        ctx_.game_booster_state.active = true;
        ctx_.game_booster_state.stats = {.ram_freed = boost.ram_freed_mb,
                                         .processes_killed = boost.processes_killed};
      }
      status = QStringLiteral("Game Booster active - %1 MB freed")
                   .arg(to_qstring(utils::format_fixed(boost.ram_freed_mb, 0)));
    }
    post("Booster result", [this, status] {
      header_.progress_status->setText(status);
      header_.progress_bar->setRange(0, 100);
      header_.progress_bar->setValue(100);
      set_card_border(ctx_.colors.success);
    });
  } catch (const std::exception& e) {
    ctx_.logger->warn("Game booster activation after optimization failed: {}", e.what());
  }
}

// Takes the finished fixes out of the scan result and computes the score again, without a new
// scan. If the result has been cleared in the meantime, there is nothing to update.
void ResultsList::finish_optimization(const std::vector<Issue>& selected,
                                      const std::set<std::string>& failed) {
  std::lock_guard guard(ctx_.state_lock);
  if (!ctx_.state.scan_results) return;
  // The stored result is shared as read-only, so a copy is changed and then swapped in. Code still
  // holding the old pointer keeps a consistent result.
  auto result = std::make_shared<utils::ScanResult>(*ctx_.state.scan_results);
  std::vector<Issue> remaining;
  for (const Issue& issue : result->issues) {
    // Issues are matched by fix action, so entries sharing an action go together. With A, B and C
    // listed, A and B selected and B failed, B and C remain.
    const bool done = std::any_of(selected.begin(), selected.end(), [&](const Issue& chosen) {
      return chosen.fix_action == issue.fix_action;
    });
    if (!done || failed.contains(issue.fix_action)) remaining.push_back(issue);
  }
  result->issues = std::move(remaining);
  result->overall_score = utils::calculate_score_from_remaining_issues(result->issues);
  ctx_.state.scan_results = std::move(result);
}

// Builds and shows the dialog offered after a run: a check mark, three numbered steps, and buttons
// to restart now or later.
void ResultsList::open_restart_dialog() {
  // A dialog that is still open is kept, so a second run does not stack another on top of it.
  if (restart_dialog_) return;
  const std::string lang = ctx_.get_lang();
  const utils::ColorTable& colors = ctx_.colors;
  auto* dialog = new OverlayDialog(true, to_qcolor(colors.bg_primary));
  dialog->setObjectName(QStringLiteral("restart_dialog"));
  auto* content = new QWidget;
  content->setFixedWidth(380);
  QVBoxLayout* column = bare_column(0, content);
  QFrame* circle = styled_box(QStringLiteral("restart_check"),
                              {.fill = alpha_color(colors.success, "20"), .radius = 34});
  // The radius of 34 is half of 68, which makes the frame a circle. The step numbers below do the
  // same with 13 and 26.
  circle->setFixedSize(68, 68);
  QLabel* check = make_icon_label("check_circle_outline", 36);
  set_label_color(check, colors.success);
  check->setAlignment(Qt::AlignCenter);
  bare_column(0, circle)->addWidget(check);
  column->addWidget(circle, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  // A wrapped label that the layout only centred kept its one-line height; this one has its
  // width, so its height follows its lines.
  const auto centred = [column](QLabel* label, int width = 0) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("restart_text"));
    if (width > 0) {
      label->setFixedWidth(width);
      column->addWidget(label, 0, Qt::AlignHCenter);
    } else {
      column->addWidget(label);
    }
  };
  centred(styled_label(text("restart_dialog_title", lang),
                       {.size = 20, .color = colors.text_primary, .weight = QFont::Bold}));
  column->addSpacing(6);
  centred(styled_label(text("restart_dialog_subtitle", lang),
                       {.size = 13, .color = colors.text_secondary}),
          340);
  column->addSpacing(16);
  QFrame* steps = styled_box(QStringLiteral("restart_steps"),
                             {.fill = colors.bg_card, .radius = 10, .padding = {14, 14, 14, 14}});
  steps->setFixedWidth(340);
  QVBoxLayout* step_column = bare_column(12, steps);
  constexpr std::array<std::pair<const char*, const char*>, 3> kSteps = {{
      {"restart_alt", "restart_dialog_step1"},
      {"play_arrow", "restart_dialog_step2"},
      {"assessment", "restart_dialog_step3"},
  }};
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    QHBoxLayout* step = bare_row(10);
    QLabel* number = styled_label(QString::number(i + 1),
                                  {.size = 12, .color = colors.accent, .weight = QFont::Bold});
    number->setFixedSize(26, 26);
    number->setAlignment(Qt::AlignCenter);
    number->setStyleSheet(
        QStringLiteral("color: %1; background-color: %2; border-radius: 13px;")
            .arg(css_color(colors.accent), css_color(alpha_color(colors.accent, "20"))));
    step->addWidget(number);
    QLabel* icon = make_icon_label(kSteps[i].first, 16);
    set_label_color(icon, colors.text_secondary);
    step->addWidget(icon);
    QLabel* label =
        styled_label(text(kSteps[i].second, lang), {.size = 13, .color = colors.text_secondary});
    label->setWordWrap(true);
    step->addWidget(label, 1);
    step_column->addLayout(step);
  }
  column->addWidget(steps, 0, Qt::AlignHCenter);
  column->addSpacing(18);
  auto* restart = new QPushButton(text("restart_now", lang));
  restart->setObjectName(QStringLiteral("restart_now_btn"));
  restart->setIcon(icon_image("restart_alt", 18, QColor(Qt::white)));
  restart->setFixedSize(340, 46);
  restart->setStyleSheet(QStringLiteral("QPushButton#restart_now_btn { background-color: %1; "
                                        "color: #FFFFFF; border-radius: 10px; font-size: 14px; "
                                        "font-weight: bold; border: none; }")
                             .arg(css_color(colors.accent)));
  column->addWidget(restart, 0, Qt::AlignHCenter);
  column->addSpacing(4);
  auto* later = new QPushButton(text("restart_later", lang));
  later->setObjectName(QStringLiteral("restart_later_btn"));
  later->setFlat(true);
  later->setStyleSheet(QStringLiteral("QPushButton#restart_later_btn { color: %1; background: "
                                      "transparent; border: none; font-size: 13px; padding: 6px; }")
                           .arg(css_color(colors.text_muted)));
  column->addWidget(later, 0, Qt::AlignHCenter);
  dialog->set_content(content);
  dialog->set_padding(24);
  // QPointer becomes null when the dialog is destroyed, so the button handlers can test whether it
  // still exists before removing it.
  QPointer<OverlayDialog> guard(dialog);
  QObject::connect(later, &QPushButton::clicked, dialog, [this, guard] {
    if (guard) ctx_.overlays.remove_dialog(guard);
  });
  QObject::connect(restart, &QPushButton::clicked, dialog, [this, guard] {
    if (guard) ctx_.overlays.remove_dialog(guard);
    // The dialog is closed first, so it is gone during the five seconds before the restart. A
    // missing process service and a failed start are handled alike: the error is logged and the
    // program goes on.
    if (!ctx_.processes || !ctx_.processes->start_detached(kRestartCommand)) {
      ctx_.logger->error("Could not start the restart");
    }
  });
  restart_dialog_ = dialog;
  ctx_.overlays.show_dialog(dialog);
}

}  // namespace views

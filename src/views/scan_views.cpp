/*
 * Builds the scan and results views and takes one scan from the click to the results. start_scan,
 * on the UI thread, claims the busy flag, reads what the run will overwrite, starts the ring and
 * launches run_scan on a worker. The worker scans, stores the result under state_lock, runs the
 * benchmark stage, waits for the ring to fill and posts the closing widget changes back to the UI
 * thread. The busy hold travels with that work and is released by the final posted task, on
 * success or failure.
 */
#include "views/scan_views.h"

#include <array>
#include <chrono>
#include <exception>
#include <utility>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "utils/scanner.h"
#include "utils/scoring.h"
#include "views/benchmark_panel.h"
#include "views/busy_hold.h"
#include "views/icons.h"
#include "views/results_list.h"
#include "views/scan_ticks.h"
#include "views/scan_widgets.h"
#include "views/styled_button.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

using namespace std::chrono_literals;

// Must stay half of kStackSize, as the ring makes itself twice this wide. The ticks reach 108 +
// 12.5 = 120.5 from the centre, which fits within 130.
constexpr double kStackCenter = 130;
constexpr int kStackSize = 260;
// Gives a radius of 97.5, while the ticks begin 108 - 12.5 = 95.5 from the centre, so the button
// covers the inner 2 pixels of the ring.
constexpr int kButtonSize = 195;
constexpr int kDefaultScore = 78;
constexpr std::size_t kFailureCut = 50;
// Longer than the ring needs: filling takes about 0.55 s at 16 ms a frame, plus a few frames for
// the number to catch up.
constexpr auto kRingWait = 2000ms;
constexpr auto kRingPoll = 10ms;

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kBenchmarkTestNames = {{
    {"ram", "benchmark_ram_free"},
    {"network_bottlenecks", "benchmark_net_bottlenecks"},
    {"timer_resolution", "benchmark_timer_res"},
    {"startup_apps", "benchmark_startup_apps"},
    {"windows_services", "benchmark_services"},
    {"temp_files", "benchmark_temp_files"},
    {"gpu_shader_cache", "benchmark_shader_cache"},
    {"background_load", "benchmark_processes"},
    {"done", "benchmark_complete"},
}};

QString upper(const QString& text) { return text.toUpper(); }

}  // namespace

// Returns an empty view for an unlisted key, on which run_benchmark falls back to the key itself.
// The views point at literals, so they stay valid.
std::string_view benchmark_test_name_key(std::string_view test_key) {
  for (const auto& [key, text_key] : kBenchmarkTestNames) {
    if (key == test_key) return text_key;
  }
  return {};
}

// The texts come last because they are written into widgets that both build steps create.
// shared_from_this cannot be used yet, so the handlers connected during the build capture the
// plain pointer.
ScanViews::ScanViews(ViewContext& ctx) : ctx_(ctx) {
  build_scan_view();
  build_results_view();
  retext_scan(ctx_.get_lang());
  retext_results(ctx_.get_lang());
}

ScanViews::~ScanViews() = default;

QString ScanViews::text(std::string_view key, std::string_view lang) const {
  return to_qstring(ctx_.get_text(key, lang));
}

std::filesystem::path ScanViews::data_file(const char* name) const { return ctx_.data_dir / name; }

// The worker's widget changes go through here, as Qt widgets may be touched on the UI thread only;
// `what` names the task for the log.
void ScanViews::post(const char* what, std::function<void()> fn) {
  post_to_ui_logged(scan_view_, ctx_.logger, what, std::move(fn));
}

// Labels are created empty and get their words from retext_scan or on_show, so a change of
// language needs no rebuilding.
void ScanViews::build_scan_view() {
  const utils::ColorTable& colors = ctx_.colors;
  scan_view_ = new QWidget;
  scan_view_->setObjectName(QStringLiteral("scan_view"));
  scan_view_->hide();
  QVBoxLayout* outer = bare_column(0, scan_view_);
  outer->setContentsMargins(30, 30, 30, 30);
  outer->addStretch(1);
  title_ = styled_label(
      {}, {.size = 34, .color = colors.text_primary, .weight = QFont::Bold, .italic = true});
  title_->setObjectName(QStringLiteral("scan_title"));
  subtitle_ = styled_label({}, {.size = 16, .color = colors.text_secondary});
  subtitle_->setObjectName(QStringLiteral("scan_subtitle"));
  for (QLabel* label : {title_, subtitle_}) {
    label->setAlignment(Qt::AlignCenter);
    outer->addWidget(label);
  }
  outer->addSpacing(60);

  auto* stack = new QWidget;
  stack->setObjectName(QStringLiteral("scan_stack"));
  stack->setFixedSize(kStackSize, kStackSize);
  // Created before the button, so the button lies above it in the stack; both are placed by hand
  // because the stack has no layout.
  ticks_ = new ScanTicks(colors, ctx_.logger, kStackCenter, {}, stack);
  ticks_->move(0, 0);
  scan_inner_button_ = new QPushButton(stack);
  scan_inner_button_->setObjectName(QStringLiteral("scan_inner_button"));
  scan_inner_button_->setFixedSize(kButtonSize, kButtonSize);
  scan_inner_button_->move((kStackSize - kButtonSize) / 2, (kStackSize - kButtonSize) / 2);
  scan_inner_button_->setCursor(Qt::PointingHandCursor);
  QVBoxLayout* button_column = bare_column(2, scan_inner_button_);
  button_column->setAlignment(Qt::AlignCenter);
  button_text_ =
      styled_label({}, {.size = 30, .color = colors.text_primary, .weight = QFont::Bold});
  button_text_->setObjectName(QStringLiteral("scan_button_text"));
  button_subtext_ = styled_label({}, {.size = 13, .color = colors.text_muted});
  button_subtext_->setObjectName(QStringLiteral("scan_button_subtext"));
  for (QLabel* label : {button_text_, button_subtext_}) {
    label->setAlignment(Qt::AlignCenter);
    // Without this the labels, which lie over the button, would take the clicks meant for it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    button_column->addWidget(label);
  }
  button_subtext_->hide();
  set_button_outline("#00774a");
  QObject::connect(scan_inner_button_, &QPushButton::clicked, scan_view_, [this] {
    // start_scan disarms the click and on_show arms it again, so pressing the circle while it
    // shows a score or an error does not start another scan.
    if (click_armed_) start_scan();
  });
  // parts() hands this shared list out with the scan view.
  scan_buttons_->push_back(scan_inner_button_);
  outer->addWidget(stack, 0, Qt::AlignHCenter);
  outer->addSpacing(60);
  status_text_ = styled_label({}, {.size = 14, .color = colors.text_muted});
  status_text_->setObjectName(QStringLiteral("scan_status_text"));
  status_text_->setAlignment(Qt::AlignCenter);
  outer->addWidget(status_text_);
  outer->addStretch(1);
}

// Only the border follows the colour; the fills stay green. The radius of 97px is half the
// button's 195, rounded down, which makes it a circle.
void ScanViews::set_button_outline(std::string_view color) {
  scan_inner_button_->setStyleSheet(
      QStringLiteral(
          "QPushButton#scan_inner_button { border-radius: 97px; border: 3px solid %1; "
          "background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.55, fx: 0.5, fy: 0.5, "
          "stop: 0 #00774a, stop: 0.33 #004d30, stop: 0.66 #002a1a, stop: 1 #111a16); }"
          "QPushButton#scan_inner_button:pressed { background: qradialgradient(cx: 0.5, cy: 0.5, "
          "radius: 0.55, fx: 0.5, fy: 0.5, stop: 0 #00a866, stop: 0.4 #006b42, stop: 1 #111a16); }")
          .arg(css_color(color)));
}

// The size is in pixels. The label's own font is changed and set again, so its weight is kept.
void ScanViews::set_button_text(const QString& text, int size, std::string_view color) {
  button_text_->setText(text);
  QFont font = button_text_->font();
  font.setPixelSize(size);
  button_text_->setFont(font);
  set_label_color(button_text_, color);
}

void ScanViews::build_results_view() {
  const utils::ColorTable& colors = ctx_.colors;
  results_view_ = new QWidget;
  results_view_->setObjectName(QStringLiteral("results_view"));
  results_view_->hide();
  QVBoxLayout* outer = bare_column(0, results_view_);
  outer->setContentsMargins(30, 30, 30, 30);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("results_scroll"));
  // Lets the content take the viewport's width, while a long list of issues scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea#results_scroll { background: transparent; }"));
  outer->addWidget(scroll);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("results_content"));
  content->setStyleSheet(QStringLiteral("QWidget#results_content { background: transparent; }"));
  scroll->setWidget(content);
  QVBoxLayout* column = bare_column(0, content);

  auto* header_stack = new QWidget;
  auto* stack_layout = new QGridLayout(header_stack);
  stack_layout->setContentsMargins(0, 0, 0, 0);
  auto* header_row = new QWidget;
  header_row->setObjectName(QStringLiteral("results_header_row"));
  QHBoxLayout* header = bare_row(0, header_row);
  header->setContentsMargins(0, 0, 14, 0);
  results_title_ = styled_label({}, {.size = 24, .color = colors.accent, .weight = QFont::Bold});
  header->addWidget(results_title_);
  header->addSpacing(15);
  score_text_ = styled_label(QStringLiteral("--"),
                             {.size = 32, .color = colors.accent, .weight = QFont::Bold});
  score_text_->setObjectName(QStringLiteral("score_text"));
  header->addWidget(score_text_);
  header->addSpacing(6);
  score_label_ = styled_label({}, {.size = 16, .color = colors.text_secondary});
  header->addWidget(score_label_);
  header->addStretch(1);
  QLabel* count_text = styled_label({}, {.size = 16, .color = colors.text_secondary});
  count_text->setObjectName(QStringLiteral("issues_count_text"));
  header->addWidget(count_text);
  header->addSpacing(16);
  optimize_now_btn_ = make_styled_button({}, "rocket_launch", colors.bg_dark,
                                         {.fill = colors.accent,
                                          .text = colors.bg_dark,
                                          .padding = "8px 14px 8px 12px",
                                          .font_size = 13,
                                          .weight = 700},
                                         QStringLiteral("optimize_now_btn"));
  header->addWidget(optimize_now_btn_);
  // The header row and the progress row share this one grid cell, so hiding one and showing the
  // other swaps them in place without moving the list below.
  stack_layout->addWidget(header_row, 0, 0);

  auto* progress_row = new QWidget;
  progress_row->setObjectName(QStringLiteral("results_progress_row"));
  QHBoxLayout* progress_layout = bare_row(0, progress_row);
  QLabel* progress_status = styled_label({}, {.size = 13, .color = colors.text_secondary});
  QLabel* progress_text = styled_label(QStringLiteral("0%"),
                                       {.size = 14, .color = colors.accent, .weight = QFont::Bold});
  auto* bar = new QProgressBar;
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setFixedHeight(8);
  QFrame* card = create_progress_container(
      progress_status, progress_text, bar, colors, {},
      {.spacing = 5,
       .padding = 14,
       .border_radius = 10,
       .extra_style = QStringLiteral("border: 2px solid %1;").arg(css_color(colors.accent))});
  progress_layout->addWidget(card, 1);
  // Hidden from the start, or it would lie over the header row in the same cell.
  progress_row->hide();
  stack_layout->addWidget(progress_row, 0, 0);
  column->addWidget(header_stack);
  column->addSpacing(10);

  // Must exist before the results list, which keeps a reference to it.
  panel_ = std::make_unique<BenchmarkPanel>(
      colors, [this](std::string_view key, std::string_view lang) { return text(key, lang); },
      ctx_.get_lang,
      [this] {
        // Looked up at the click, so the function may be set after the views are built; without
        // one the click does nothing.
        if (ctx_.show_benchmark_history) ctx_.show_benchmark_history();
      });
  // The list gets plain pointers to the header and progress widgets and changes them itself while
  // the fixes run.
  results_ = std::make_shared<ResultsList>(ctx_,
                                           ResultsHeader{.score_text = score_text_,
                                                         .issues_count_text = count_text,
                                                         .optimize_now_btn = optimize_now_btn_,
                                                         .results_header_row = header_row,
                                                         .results_progress_row = progress_row,
                                                         .progress_card = card,
                                                         .progress_status = progress_status,
                                                         .progress_text = progress_text,
                                                         .progress_bar = bar},
                                           *panel_);
  QFrame* list_card =
      styled_box(QStringLiteral("results_list_card"),
                 {.fill = colors.bg_card, .radius = 10, .padding = {15, 15, 15, 15}});
  bare_column(0, list_card)->addWidget(results_->results_list());
  column->addWidget(list_card);
  column->addWidget(panel_->section());
  column->addSpacing(8);
  QHBoxLayout* footer = bare_row(0);
  footer->addStretch(1);
  rescan_btn_ = make_styled_button({}, "refresh", colors.text_primary,
                                   {.fill = colors.bg_card,
                                    .text = colors.text_primary,
                                    .padding = "8px 14px 8px 12px",
                                    .font_size = 13,
                                    .weight = 400},
                                   QStringLiteral("rescan_btn"));
  footer->addWidget(rescan_btn_);
  column->addLayout(footer);
  column->addStretch(1);

  // The view is the receiver, so Qt drops the connection when the view is destroyed.
  QObject::connect(optimize_now_btn_, &QPushButton::clicked, results_view_,
                   [this] { results_->optimize_selected_issues(); });
  QObject::connect(rescan_btn_, &QPushButton::clicked, results_view_, [this] { start_scan(); });
  results_buttons_->push_back(optimize_now_btn_);
  results_buttons_->push_back(rescan_btn_);
  // Fills the rows from whatever the state holds now; it needs the panel and the header widgets
  // made above.
  results_->update_results_list();
}

void ScanViews::retext_scan(const std::string& lang) {
  // While a run is busy these labels show its progress, which the idle texts would overwrite.
  if (ctx_.state.is_busy()) return;
  title_->setText(upper(text("scan_title", lang)));
  subtitle_->setText(text("scan_subtitle", lang));
  button_text_->setText(upper(text("scan_button", lang)));
  status_text_->setText(text("scan_ready_status", lang));
}

void ScanViews::retext_results(const std::string& lang) {
  results_title_->setText(text("scan_results", lang));
  score_label_->setText(text("gaming_score", lang));
  rescan_btn_->setText(text("rescan", lang));
  results_->_update_counter();
  panel_->retext(lang);
  bool has_result = false;
  {
    // The lock covers only the look at the pointer and is released before the rows are rebuilt.
    std::lock_guard guard(ctx_.state_lock);
    has_result = ctx_.state.scan_results != nullptr;
  }
  // The rows carry translated texts, so they are built again rather than relabelled.
  if (has_result) results_->update_results_list();
}

// Puts the view back to its idle look, wiping the score or error of the last run. Resetting the
// ring also ends a running loop and clears its label pointers, so no later frame writes over these
// texts.
void ScanViews::on_show() {
  const std::string lang = ctx_.get_lang();
  title_->setText(upper(text("scan_title", lang)));
  subtitle_->setText(text("scan_subtitle", lang));
  set_button_text(upper(text("scan_button", lang)), 28, ctx_.colors.text_primary);
  button_subtext_->hide();
  ticks_->reset();
  set_button_outline(ctx_.colors.accent);
  status_text_->setText(text("scan_ready_status", lang));
  click_armed_ = true;
}

// Describes both views to the host. The callbacks each hold a shared pointer to this object, so it
// lives as long as any of them does; this is why it must be owned by a shared_ptr when called.
std::vector<ViewParts> ScanViews::parts() {
  auto self = shared_from_this();
  ViewParts scan;
  scan.view_id = "scan";
  scan.name = "Scan";
  scan.view = scan_view_;
  scan.buttons = scan_buttons_;
  scan.rebuild = [self](const std::string& lang) { self->retext_scan(lang); };
  scan.on_show = [self] {
    self->on_show();
    return false;
  };
  ViewParts results;
  results.view_id = "results";
  results.name = "Results";
  results.view = results_view_;
  results.buttons = results_buttons_;
  results.rebuild = [self](const std::string& lang) { self->retext_results(lang); };
  results.rest_color = "bg_hover";
  results.nav.widgets.emplace("results_list", results_->results_list());
  results.nav.widgets.emplace("results_containers", results_->results_containers());
  results.nav.widgets.emplace("results_containers_list", results_->results_containers_list());
  return {std::move(scan), std::move(results)};
}

void ScanViews::start_scan() {
  // Claiming the flag comes first and doubles as the test: when it is refused nothing has been
  // changed yet, and no second worker can start beside a running one.
  if (!ctx_.set_busy(true)) {
    ctx_.logger->info("Scan blocked - already busy");
    return;
  }
  // Shared with the worker and its closing task, so that the flag outlasts this function.
  auto busy = std::make_shared<BusyHold>(ctx_.set_busy);
  const std::string lang = ctx_.get_lang();
  std::optional<int> previous_score;
  {
    std::lock_guard guard(ctx_.state_lock);
    // Read before the worker starts, because run_scan overwrites last_score with the new score.
    previous_score = ctx_.state.last_score;
  }
  // Read from disk without holding the state lock. Its contents later decide whether run_benchmark
  // compares or stores a new baseline.
  utils::SavedBenchmark saved =
      utils::load_benchmark_before(data_file(utils::kBenchmarkBeforeFile),
                                   data_file(utils::kOptimizationFlagFile), *ctx_.logger);
  {
    std::lock_guard guard(ctx_.state_lock);
    // A run that only stores a baseline sets just the "before" fields, so values left from an
    // earlier comparison would otherwise appear beside it. scan_results is kept, so a failed scan
    // leaves the previous result in place.
    ctx_.state.benchmark_before.reset();
    ctx_.state.benchmark_after.reset();
    ctx_.state.benchmark_score_before.reset();
    ctx_.state.benchmark_score_after.reset();
    ctx_.state.benchmark_comparison.reset();
  }
  panel_->hide();
  // Comes before the running texts and the ring are set up, since on_show writes the idle texts,
  // resets the ring and arms the click.
  ctx_.show_view("scan");

  title_->setText(upper(text("scan_running", lang)));
  subtitle_->setText(text("scan_analyzing", lang));
  set_button_text(QStringLiteral("0%"), 32, ctx_.colors.text_primary);
  button_subtext_->setText(text("scan_initializing", lang));
  button_subtext_->show();
  ticks_->reset();
  status_text_->setText(text("please_wait", lang));
  click_armed_ = false;
  scan_view_->update();

  AnimationState& animation = ticks_->animation_state();
  // Set after reset(), which clears it, and before animate_loop(), whose first frame would end the
  // loop without it.
  animation.animation_running = true;
  animation.complete_circle_and_stop = false;
  animation.update_target = ticks_;
  // From here the frame loop writes these three labels, until stop_ring or a reset takes them
  // away.
  animation.scan_text_widgets = {button_text_, button_subtext_, status_text_};
  ticks_->animate_loop();

  // The thread holds a shared pointer to this object, so the views' data outlives the run; the
  // lambda is mutable so that it can move the saved benchmark on.
  start_daemon_thread(QStringLiteral("scan"), [self = shared_from_this(), saved = std::move(saved),
                                               previous_score, busy]() mutable {
    self->run_scan(std::move(saved), previous_score, std::move(busy));
  });
}

// Called on the worker: the frames that clear animation_running run on the UI thread, so waiting
// there would block the very thing it waits for.
void ScanViews::wait_for_ring() {
  ticks_->animation_state().complete_circle_and_stop = true;
  platform::Sleeper& sleeper = context_sleeper(ctx_);
  // At most 200 polls of 10 ms, so a ring whose frames do not run delays the result by about two
  // seconds and no more.
  for (auto waited = 0ms; waited < kRingWait && ticks_->animation_state().animation_running;
       waited += kRingPoll) {
    sleeper.sleep_for(kRingPoll);
  }
}

void ScanViews::run_scan(utils::SavedBenchmark saved, std::optional<int> previous_score,
                         std::shared_ptr<BusyHold> busy) {
  try {
    // Ends in the handler below, so a missing scanner is shown to the user like any failed scan.
    if (!ctx_.scanner) throw std::runtime_error("no scanner");
    ScanTicks* ticks = ticks_;
    const utils::ScanResult result =
        ctx_.scanner->scan([ticks, logger = ctx_.logger](const std::string& category, int percent) {
          // A failing report is caught inside the callback, so it cannot abort the scan itself.
          try {
            // The scanner gets the first fifth of the progress: 57 becomes 11 and 100 becomes 20,
            // where the benchmark's share begins.
            ticks->set_scan_progress(static_cast<int>(percent * 0.2), category);
          } catch (const std::exception& e) {
            logger->warn("Scan progress failed: {}", e.what());
          }
        });
    const int score = result.overall_score;
    {
      // Stored before the benchmark starts, so the result stands even when that stage fails.
      std::lock_guard guard(ctx_.state_lock);
      ctx_.state.scan_results = std::make_shared<utils::ScanResult>(result);
      ctx_.state.last_score = score;
    }
    run_benchmark(saved, previous_score, score);
    wait_for_ring();
    // Asked again after the run, so the closing texts follow a language chosen in the meantime.
    const std::string lang = ctx_.get_lang();
    post("Scan complete", [this, lang] {
      // Comes first, or a frame still to come could write its own percent over the 100%.
      stop_ring();
      // Passes the label's present size, so only the text and colour change.
      set_button_text(QStringLiteral("100%"), button_text_->font().pixelSize(),
                      ctx_.colors.text_primary);
      status_text_->setText(text("analyzing_complete", lang));
      // Fills the ring even when the wait above ran out before the loop had finished.
      ticks_->update(100);
      ctx_.page->update();
    });
    // Leaves the full ring on screen for half a second before the score replaces it.
    context_sleeper(ctx_).sleep_for(500ms);
    const int issue_count = result.issue_count;
    post("Scan results", [self = shared_from_this(), score, issue_count, busy] {
      self->show_finished(score, issue_count);
      // Passing true makes this count as a new scan, which ticks every listed fixable issue
      // instead of keeping the old ticks.
      self->results_->update_results_list(true);
      {
        std::lock_guard guard(self->ctx_.state_lock);
        // Called with the state lock held, as it reads the benchmark fields of the state.
        self->results_->refresh_benchmark_panel();
      }
      self->ctx_.page->update();
      self->ctx_.show_view("results");
      // Released last, so no other busy action can begin before the results are on screen.
      busy->release();
    });
  } catch (const std::exception& e) {
    ctx_.logger->error("Scan thread error: {}", e.what());
    wait_for_ring();
    // The message is copied into the task, because the exception is gone by the time the UI thread
    // runs it.
    post("Scan failure", [self = shared_from_this(), message = std::string(e.what()), busy] {
      self->show_failed(message);
      busy->release();
      self->ctx_.page->update();
    });
  }
}

// For the UI thread only, as the label pointers are not atomic. Both endings use it, also when the
// loop has already finished by itself.
void ScanViews::stop_ring() {
  // The loop leaves the texts alone from now on and ends at its next frame.
  AnimationState& animation = ticks_->animation_state();
  animation.scan_text_widgets = {};
  animation.animation_running = false;
}

void ScanViews::show_finished(int score, int issue_count) {
  const std::string lang = ctx_.get_lang();
  // Falls back to the accent colour when the table has no entry for the score's key.
  const std::string_view color =
      ctx_.colors.find(utils::get_score_color_key(score)).value_or(ctx_.colors.accent);
  title_->setText(upper(text("scan_complete", lang)));
  subtitle_->setText(text("scan_finished", lang));
  set_button_text(QString::number(score), 48, color);
  button_subtext_->setText(text("scan_score_label", lang));
  button_subtext_->show();
  // Also records 100 lit ticks in the shared record, which set_color does not.
  ticks_->update(100);
  // The ring knows three looks, so any colour but warning and error turns it green, while the
  // number and the outline take the exact colour.
  ticks_->set_color(color);
  set_button_outline(color);
  status_text_->setText(text("scan_issues_found", lang) + QStringLiteral(" %1").arg(issue_count));
  // The results view's header shows the same score in the same colour, so both are set together
  // here.
  score_text_->setText(QString::number(score));
  set_label_color(score_text_, color);
}

// Runs as a posted task after the ring wait. The click stays disarmed, so the error remains until
// on_show restores the idle look.
void ScanViews::show_failed(const std::string& message) {
  stop_ring();
  const std::string lang = ctx_.get_lang();
  title_->setText(upper(text("scan_failed", lang)));
  set_button_text(QStringLiteral("!"), 48, ctx_.colors.error);
  ticks_->update(100);
  // Lights the whole ring in the error look, however far the scan had come.
  ticks_->set_color(ctx_.colors.error);
  set_button_outline(ctx_.colors.error);
  button_subtext_->setText(text("error", lang));
  button_subtext_->show();
  // Cuts the message to its first 50 characters so that a long one does not stretch the status
  // line; a shorter one is shown whole.
  status_text_->setText(to_qstring(message).left(static_cast<qsizetype>(kFailureCut)));
}

}  // namespace views

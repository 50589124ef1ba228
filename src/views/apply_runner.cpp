/*
 * Takes a switch page's progress card through one run, with the slow work on a worker thread and
 * the runner's own later card changes posted to the UI thread. `begin` takes the busy flag, fixes
 * the record and language, resets the card and starts the worker. `work` makes the restore point,
 * calls the engine, shows the summary, gives the flag back, pauses, hides the card and
 * resynchronises the page; an exception on that path ends in `fail`. Once the flag is back a newer
 * run may own the card, so hiding it or showing a failure first compares the run's token with
 * `run_token_`.
 */
#include "views/apply_runner.h"

#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QProgressBar>
#include <QVBoxLayout>

#include "platform/system_clock.h"
#include "views/busy_hold.h"

namespace views {
namespace {

// What differs between the three runs.
struct RunTraits {
  const char* restore_point;
  std::string_view status_key;  // shown once the restore point is done
  int label_length;
  const char* blocked_log;
  // A fmt pattern that `fail` fills at run time with the exception's text. It must keep to one
  // "{}": a second placeholder would make the formatting itself throw in the error path.
  const char* error_log;
  const char* thread_name;
};

// The records are static, so the reference stays valid on the worker thread too. `debloat` leaves
// the switch and is answered below it, which gives every path a return value.
const RunTraits& traits_of(SwitchPageKind kind) {
  static const RunTraits kQuick{
      "Torvane - Quick Optimize", "analyzing_system", 40, "Quick optimize blocked - already busy",
      "Quick optimize error: {}", "quick-optimize"};
  static const RunTraits kFull{
      "Torvane - Full Optimize", "analyzing_system", 60, "Full optimize blocked - already busy",
      "Full optimize error: {}", "full-optimize"};
  static const RunTraits kDebloat{
      "Torvane - Debloat",          "starting", 50, "Debloat blocked - already busy",
      "Nuclear optimize error: {}", "debloat"};
  switch (kind) {
    case SwitchPageKind::quick:
      return kQuick;
    case SwitchPageKind::full:
      return kFull;
    case SwitchPageKind::debloat:
      break;
  }
  return kDebloat;
}

constexpr std::chrono::seconds kResultPause{3};
constexpr std::chrono::seconds kDnsResultPause{5};
constexpr std::chrono::seconds kErrorPause{3};
constexpr int kFailureTextLength = 40;
constexpr std::size_t kErrorsShown = 3;

// Empties the engine's DNS benchmark slot on every way out of the run.
class DnsSlot {
 public:
  // A null runner leaves the slot as it was on entry, yet the destructor still empties it. The
  // lambda keeps a bare pointer; that holds because the runner's destructor waits for the worker
  // on which the engine runs.
  DnsSlot(optimizers::Torvane& engine, ApplyRunner* runner) : engine_(engine) {
    if (!runner) return;
    engine_._dns_benchmark_callback =
        [runner](const std::string& provider, const std::string& label,
                 const std::optional<std::string>& ip, const std::string& latency, bool winner) {
          runner->dns_benchmark_callback(provider, label, ip, latency, winner);
        };
  }
  ~DnsSlot() { engine_._dns_benchmark_callback = nullptr; }
  DnsSlot(const DnsSlot&) = delete;
  DnsSlot& operator=(const DnsSlot&) = delete;

 private:
  optimizers::Torvane& engine_;
};

QString first_chars(const std::string& text, int count) {
  return QString::fromStdString(text).left(count);
}

// `setStyleSheet` replaces the label's whole sheet, so colour and size are always given together.
// The weight goes through the font.
void set_label_look(QLabel* label, std::string_view color, bool bold) {
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css_color(color)));
}

// `takeAt` hands the item to the caller and answers null once the layout is empty, which ends the
// loop. The item is deleted here, but its widget only when control is back in the event loop.
void clear_layout(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
}

}  // namespace

// With 5 applied and no errors, Debloat gives "Complete! Applied 5 changes" and the other kinds
// "Complete! Applied 5 | Errors 0". With 2 errors Debloat adds " | Errors 2".
QString run_summary(SwitchPageKind kind, const optimizers::OptimizationResult& result) {
  const std::size_t applied = result.applied.size();
  const std::size_t errors = result.errors.size();
  if (kind == SwitchPageKind::debloat) {
    std::string text = fmt::format("Complete! Applied {} changes", applied);
    if (errors > 0) text += fmt::format(" | Errors {}", errors);
    return QString::fromStdString(text);
  }
  std::string text = fmt::format("Complete! Applied {} | Errors {}", applied, errors);
  if (kind == SwitchPageKind::full && result.dns_selected) {
    // The engine measures to one decimal and writes its own lines so ("12.0ms").
    text += fmt::format(" | DNS: {} ({:.1f}ms)", result.dns_selected->label,
                        result.dns_selected->latency);
  }
  return QString::fromStdString(text);
}

QString error_details(const optimizers::OptimizationResult& result) {
  QStringList lines;
  // Five errors give three bullet lines and "(+2 more)"; exactly three give no closing line.
  for (std::size_t i = 0; i < result.errors.size() && i < kErrorsShown; ++i) {
    lines << QStringLiteral("• %1").arg(QString::fromStdString(result.errors[i]));
  }
  if (result.errors.size() > kErrorsShown) {
    lines << QStringLiteral("(+%1 more)").arg(result.errors.size() - kErrorsShown);
  }
  return lines.join(QLatin1Char('\n'));
}

ApplyRunner::ApplyRunner(ViewContext& ctx, SwitchPageKind kind, OptionRecord& options,
                         RunWidgets widgets, RunnerHooks hooks)
    : ctx_(ctx), kind_(kind), options_(options), widgets_(widgets), hooks_(std::move(hooks)) {}

// The wait covers the whole worker, its result pause of 3 or 5 seconds included, so destroying the
// runner shortly after a run can block for that long.
ApplyRunner::~ApplyRunner() {
  while (working_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool ApplyRunner::start() { return begin(nullptr); }

bool ApplyRunner::start_with(std::function<OptionRecord()> record_on_worker) {
  return begin(std::move(record_on_worker));
}

bool ApplyRunner::begin(std::function<OptionRecord()> record_on_worker) {
  const RunTraits& traits = traits_of(kind_);
  // Tested before anything else changes, so a refused start leaves the card and token of the run
  // in progress alone.
  if (!ctx_.set_busy(true)) {
    ctx_.logger->info(traits.blocked_log);
    return false;
  }
  auto hold = std::make_shared<BusyHold>(ctx_.set_busy);
  const std::string lang = ctx_.get_lang();
  // The lock covers only the copy, so later edits on the page do not reach this run. A record
  // function given by the caller runs later on the worker, with no lock taken here.
  if (!record_on_worker) {
    std::lock_guard guard(ctx_.state_lock);
    record_on_worker = [copy = options_] { return copy; };
  }
  const int token = ++run_token_;

  widgets_.percent->setText(QStringLiteral("0%"));
  widgets_.bar->setRange(0, 100);
  widgets_.bar->setValue(0);
  widgets_.status->setText(to_qstring(ctx_.get_text("creating_restore_point", lang)));
  // A restore-point warning of an earlier run coloured it; each run starts plain.
  widgets_.status->setStyleSheet({});
  widgets_.errors->clear();
  widgets_.errors->hide();
  // Only the panel is tested for null, so the three DNS widgets must be set together or not at
  // all.
  if (widgets_.dns_panel) {
    widgets_.dns_panel->hide();
    clear_layout(widgets_.dns_rows);
    widgets_.dns_winner->clear();
  }
  widgets_.card->show();
  if (hooks_.reveal_card) hooks_.reveal_card();
  ctx_.page->update();

  // Counted before the thread starts; otherwise the destructor could read zero while a worker is
  // about to use the runner.
  ++working_;
  start_daemon_thread(QString::fromLatin1(traits.thread_name),
                      [this, token, lang, record = std::move(record_on_worker), hold] {
                        try {
                          work(token, lang, record, hold);
                        } catch (const std::exception& e) {
                          fail(token, e, hold);
                        }
                        hold->release();
                        // Must stay the worker's last use of the runner: at zero the destructor
                        // may go on and the members are gone.
                        --working_;
                      });
  return true;
}

void ApplyRunner::work(int token, const std::string& lang,
                       const std::function<OptionRecord()>& record,
                       const std::shared_ptr<BusyHold>& hold) {
  const RunTraits& traits = traits_of(kind_);
  ctx_._create_restore_point_with_ui(traits.restore_point, widgets_.status);
  const QString status = to_qstring(ctx_.get_text(traits.status_key, lang));
  on_ui("Status update error", [this, status] {
    widgets_.status->setText(status);
    ctx_.page->update();
  });

  // A callback maker set in the context takes precedence over the shared one; both get the same
  // widgets and label length.
  const auto progress = ctx_._make_progress_callback
                            ? ctx_._make_progress_callback(widgets_.bar, widgets_.percent,
                                                           widgets_.status, traits.label_length)
                            : _make_progress_callback(widgets_.bar, widgets_.percent,
                                                      widgets_.status, traits.label_length);
  const optimizers::OptimizationResult result = run_engine(record(), progress);

  // Errors alone count as a change, so a run that only failed still shows its summary and is
  // marked as done. The "already matches" text is for a run with neither.
  const bool changed = !result.applied.empty() || !result.errors.empty();
  const QString shown = changed ? run_summary(kind_, result)
                                : to_qstring(ctx_.get_text("system_already_matches", lang));
  const QString details = error_details(result);
  // Needs no token test: the busy flag is still held, and it is given back by a post queued after
  // this one.
  on_ui("UI update error", [this, shown, details] {
    widgets_.percent->setText(QStringLiteral("100%"));
    widgets_.bar->setValue(100);
    widgets_.status->setText(shown);
    widgets_.errors->setText(details);
    widgets_.errors->setVisible(!details.isEmpty());
    if (hooks_.reveal_card) hooks_.reveal_card();
    ctx_.page->update();
  });
  if (changed && ctx_.mark_optimization_done) ctx_.mark_optimization_done();
  // Given back before the pause, so the user may start another action meanwhile.
  release_on_ui(hold);

  wait(kind_ == SwitchPageKind::full && result.dns_selected ? kDnsResultPause : kResultPause);
  hide_card(token);
  // The cache is dropped before the forced synchronisation, and both happen even if a newer run
  // has taken the card. These two hooks are called without a test, so a page must set them;
  // `adjust` and `reveal_card` may be empty.
  hooks_.drop_cache();
  UiStep step = hooks_.sync(true);
  on_ui("Hide progress error", [this, step = std::move(step)] {
    if (step) step();
    ctx_.page->update();
  });
}

optimizers::OptimizationResult ApplyRunner::run_engine(
    const OptionRecord& record, const optimizers::ProgressCallback& progress) {
  optimizers::OptionsRecord options = to_options_record(record);
  if (hooks_.adjust) hooks_.adjust(options);
  optimizers::Torvane& engine = ctx_.optimizer;
  switch (kind_) {
    case SwitchPageKind::quick:
      return engine.quick_optimize_bidirectional(options, progress);
    case SwitchPageKind::full: {
      // Lives until the engine's result has been built, so the slot is filled for the whole
      // benchmark and emptied on a throw as well.
      DnsSlot slot(engine, this);
      return engine.full_optimize_bidirectional(options, progress);
    }
    case SwitchPageKind::debloat:
      break;
  }
  return engine.nuclear_optimize(options, progress);
}

void ApplyRunner::fail(int token, const std::exception& e, const std::shared_ptr<BusyHold>& hold) {
  // The finished message goes in as an argument to "{}", so braces in the exception's text are not
  // read as placeholders.
  ctx_.logger->error("{}", fmt::format(fmt::runtime(traits_of(kind_).error_log), e.what()));
  const QString status = QStringLiteral("Failed: ") + first_chars(e.what(), kFailureTextLength);
  const bool debloat = kind_ == SwitchPageKind::debloat;
  on_ui("UI update error", [this, token, status, debloat] {
    // A failure after the summary gave the flag back may come when a newer run owns the card.
    if (!current(token)) return;
    widgets_.percent->setText(QStringLiteral("Error"));
    widgets_.status->setText(status);
    if (debloat) widgets_.bar->setValue(0);
    ctx_.page->update();
  });
  release_on_ui(hold);
  // The Debloat card keeps its error until the next run.
  if (debloat) return;
  wait(kErrorPause);
  hide_card(token);
}

void ApplyRunner::hide_card(int token) {
  on_ui("Hide progress error", [this, token] {
    if (!current(token)) return;
    widgets_.card->hide();
    widgets_.errors->hide();
    if (widgets_.dns_panel) {
      widgets_.dns_panel->hide();
      clear_layout(widgets_.dns_rows);
      widgets_.dns_winner->clear();
    }
    ctx_.page->update();
  });
}

void ApplyRunner::dns_benchmark_callback(const std::string& provider, const std::string& label,
                                         const std::optional<std::string>& ip,
                                         const std::string& latency_str, bool winner) {
  // Copied into strings of their own, because the references may be gone when the posted step
  // runs.
  const QString key = QString::fromStdString(provider);
  const QString name = QString::fromStdString(label);
  const QString address = QString::fromStdString(ip.value_or(""));
  const QString latency = QString::fromStdString(latency_str);
  on_ui("DNS benchmark callback error", [this, key, name, address, latency, winner] {
    const utils::ColorTable& colors = ctx_.colors;
    widgets_.dns_panel->show();
    // Each measured server adds a row; the winner call adds none. It fills the winner line and
    // marks the rows whose "provider" property equals its key, so the winner's own row has to be
    // posted before it.
    if (!winner) {
      auto* row = new QWidget;
      row->setObjectName(QStringLiteral("dns_row"));
      row->setProperty("provider", key);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      auto* server = new QLabel(QStringLiteral("%1 (%2)").arg(name, address));
      server->setObjectName(QStringLiteral("dns_server"));
      set_label_look(server, colors.text_secondary, false);
      auto* figure = new QLabel(latency);
      figure->setObjectName(QStringLiteral("dns_latency"));
      // Only the exact text "timeout" gets the error colour.
      set_label_look(figure, latency == QStringLiteral("timeout") ? colors.error : colors.accent,
                     true);
      line->addWidget(server, 1);
      line->addWidget(figure);
      widgets_.dns_rows->addWidget(row);
    } else {
      widgets_.dns_winner->setText(QStringLiteral(">> Selected: %1 (%2)").arg(name, latency));
      for (int i = 0; i < widgets_.dns_rows->count(); ++i) {
        QWidget* row = widgets_.dns_rows->itemAt(i)->widget();
        if (!row || row->property("provider").toString() != key) continue;
        auto* server = row->findChild<QLabel*>(QStringLiteral("dns_server"));
        auto* figure = row->findChild<QLabel*>(QStringLiteral("dns_latency"));
        server->setText(QStringLiteral(">> ") + server->text());
        set_label_look(server, colors.success, true);
        set_label_look(figure, colors.success, true);
      }
    }
    if (hooks_.reveal_card) hooks_.reveal_card();
    ctx_.page->update();
  });
}

void ApplyRunner::release_on_ui(const std::shared_ptr<BusyHold>& hold) {
  post_to_ui(ui_context_.get(), [hold] { hold->release(); });
}

void ApplyRunner::on_ui(const char* what, std::function<void()> fn) {
  post_to_ui_logged(ui_context_.get(), ctx_.logger, what, std::move(fn));
}

// Called from `work` and `fail` alone, both on the run's worker, so the pause does not hold up the
// UI thread.
void ApplyRunner::wait(std::chrono::seconds duration) { context_sleeper(ctx_).sleep_for(duration); }

}  // namespace views

#include "views/ui_helpers.h"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/system_clock.h"
#include "translations/translations.h"
#include "utils/logging.h"

namespace views {
namespace {

using std::chrono::steady_clock;

constexpr std::chrono::milliseconds kProgressInterval{50};
constexpr std::chrono::seconds kRestorePointWarningTime{3};

std::shared_ptr<spdlog::logger> logger() { return utils::get_logger("main"); }

std::optional<int> hex_byte(std::string_view two) {
  int value = 0;
  for (const char c : two) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

double elapsed_ms(steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - since).count();
}

platform::Clock& system_clock() {
  static platform::SystemClock clock;
  return clock;
}

// The screen side of one progress callback: what was shown last and what waits to be shown.
class ProgressThrottle : public std::enable_shared_from_this<ProgressThrottle> {
 public:
  ProgressThrottle(QProgressBar* bar, QLabel* text, QLabel* status, int max_len,
                   platform::Clock& clock)
      : bar_(bar), text_(text), status_(status), max_len_(max_len), clock_(clock) {}

  // Posts to the UI thread happen under lock_, so the screen sees updates in call order.
  void call(const std::string& label, int percent) {
    std::lock_guard guard(lock_);
    const auto now = clock_.now();
    const bool due = !last_shown_ || now - *last_shown_ >= kProgressInterval;
    if (due || percent >= 100) {
      last_shown_ = now;
      pending_.reset();
      show(label, percent);
      return;
    }
    pending_ = Update{label, percent};
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(kProgressInterval - (now - *last_shown_));
    post_to_ui(bar_, [self = shared_from_this(), wait] {
      if (self->bar_) QTimer::singleShot(wait, self->bar_, [self] { self->flush(); });
    });
  }

 private:
  struct Update {
    std::string label;
    int percent = 0;
  };

  void flush() {
    std::lock_guard guard(lock_);
    flush_scheduled_ = false;
    if (!pending_) return;
    last_shown_ = clock_.now();
    show(pending_->label, pending_->percent);
    pending_.reset();
  }

  void show(const std::string& label, int percent) {
    const QString cut = cut_label(label, max_len_);
    post_to_ui(bar_, [bar = bar_, text = text_, status = status_, cut, percent] {
      if (bar) {
        bar->setRange(0, 100);
        bar->setValue(percent);
      }
      if (text) text->setText(QStringLiteral("%1%").arg(percent));
      if (status) status->setText(cut);
    });
  }

  const QPointer<QProgressBar> bar_;
  const QPointer<QLabel> text_;
  const QPointer<QLabel> status_;
  const int max_len_;
  platform::Clock& clock_;
  std::mutex lock_;  // guards last_shown_, pending_ and flush_scheduled_
  std::optional<steady_clock::time_point> last_shown_;
  std::optional<Update> pending_;
  bool flush_scheduled_ = false;
};

void set_status(QLabel* status_text, std::string_view key, std::string_view lang,
                std::optional<std::string_view> color) {
  const QString text = to_qstring(translations::get_text(key, lang));
  const QString style = color ? QStringLiteral("color: %1;").arg(css_color(*color)) : QString();
  post_to_ui(status_text, [label = QPointer<QLabel>(status_text), text, style, color] {
    if (!label) return;
    label->setText(text);
    if (color) label->setStyleSheet(style);
  });
}

}  // namespace

QColor to_qcolor(std::string_view hex) {
  if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#') return {};
  std::array<int, 4> channels = {0, 0, 0, 255};
  for (std::size_t i = 0; i * 2 + 1 < hex.size(); ++i) {
    const auto byte = hex_byte(hex.substr(1 + i * 2, 2));
    if (!byte) return {};
    channels[i] = *byte;
  }
  return QColor(channels[0], channels[1], channels[2], channels[3]);
}

QString css_color(std::string_view hex) {
  const QColor color = to_qcolor(hex);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

QString to_qstring(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QLabel* text_label(const QString& text, int pixel_size, std::string_view color, bool bold) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(color)));
  return label;
}

void post_to_ui(QObject* context, std::function<void()> fn) {
  QObject* target = context ? context : QCoreApplication::instance();
  if (!target) return;
  QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

void post_to_ui_logged(QObject* context, std::shared_ptr<spdlog::logger> logger, const char* what,
                       std::function<void()> fn) {
  post_to_ui(context, [what, fn = std::move(fn), logger = std::move(logger)] {
    try {
      fn();
    } catch (const std::exception& e) {
      if (logger) logger->error("{}: {}", what, e.what());
    }
  });
}

void start_daemon_thread(const QString& name, std::function<void()> body) {
  QThread* thread = QThread::create(std::move(body));
  thread->setObjectName(name);
  if (auto* app = QCoreApplication::instance()) thread->moveToThread(app->thread());
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

QFrame* create_progress_container(QLabel* status_text, QLabel* progress_text,
                                  QProgressBar* progress_bar, const utils::ColorTable& colors,
                                  const QList<QWidget*>& extra_controls,
                                  const ProgressContainerOptions& options) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("progress_container"));
  card->setStyleSheet(QStringLiteral("QFrame#progress_container { background-color: %1; "
                                     "border-radius: %2px; %3 }")
                          .arg(css_color(colors.bg_card))
                          .arg(options.border_radius)
                          .arg(options.extra_style));
  auto* column = new QVBoxLayout(card);
  column->setSpacing(options.spacing);
  column->setContentsMargins(options.padding, options.padding, options.padding, options.padding);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(status_text);
  row->addStretch(1);
  row->addWidget(progress_text);
  column->addLayout(row);
  column->addWidget(progress_bar);
  for (QWidget* extra : extra_controls) column->addWidget(extra);
  card->hide();
  return card;
}

QString cut_label(const std::string& label, int max_len) {
  const QString text = QString::fromStdString(label);
  qsizetype end = 0;
  for (int kept = 0; end < text.size() && kept < max_len; ++kept) {
    end += text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
  }
  if (end >= text.size()) return text;
  return text.left(end) + QStringLiteral("...");
}

optimizers::ProgressCallback _make_progress_callback(QProgressBar* bar, QLabel* text,
                                                     QLabel* status, int max_len,
                                                     platform::Clock* clock) {
  auto throttle = std::make_shared<ProgressThrottle>(bar, text, status, max_len,
                                                     clock ? *clock : system_clock());
  return [throttle](const std::string& label, int percent) {
    try {
      throttle->call(label, percent);
    } catch (const std::exception& e) {
      logger()->error("Progress callback error: {}", e.what());
    }
  };
}

void run_background_task(utils::AppState& state, QWidget* page, BackgroundTask task_func,
                         BackgroundTaskOptions options) {
  QPointer<QWidget> target = options.update_target ? options.update_target : page;
  const QString thread_name =
      QStringLiteral("sync:%1").arg(to_qstring(options.view_id.value_or("task")));
  start_daemon_thread(
      thread_name, [&state, target, task = std::move(task_func), options = std::move(options)] {
        const auto started = steady_clock::now();
        UiStep step;
        try {
          step = task();
        } catch (const std::exception& e) {
          logger()->debug("{}: {}", options.error_msg, e.what());
          return;
        }
        const double task_ms = elapsed_ms(started);
        post_to_ui(nullptr, [&state, target, step = std::move(step), task_ms,
                             view_id = options.view_id, refresh = options.refresh] {
          if (step) step();
          const std::string shown_view = view_id.value_or("unknown");
          if (view_id) {
            std::unique_lock guard(state.state_lock);
            const bool left = state.current_view != *view_id;
            guard.unlock();
            if (left) {
              logger()->info("PERF sync({}): task={:.1f}ms, update=SKIPPED (navigated away)",
                             shown_view, task_ms);
              return;
            }
          }
          if (!target) return;
          const auto refresh_started = steady_clock::now();
          if (refresh) {
            refresh(target);
          } else {
            target->update();
          }
          logger()->info("PERF sync({}): task={:.1f}ms, update={:.1f}ms", shown_view, task_ms,
                         elapsed_ms(refresh_started));
        });
      });
}

bool _create_restore_point_with_ui(optimizers::RestorePoints& restore_points,
                                   const std::string& operation_name, QLabel* status_text,
                                   std::string_view lang, const utils::ColorTable& colors,
                                   platform::Sleeper& sleeper) {
  logger()->info("Creating Windows restore point before {}", operation_name);
  set_status(status_text, "creating_restore_point", lang, std::nullopt);
  if (restore_points.create_restore_point(operation_name)) {
    logger()->info("Restore point created successfully");
    return true;
  }
  show_missing_restore_point(optimizers::RestorePoints::last_skip_reason() == "no_admin",
                             operation_name, status_text, lang, colors, sleeper);
  return false;
}

void show_missing_restore_point(bool no_admin, const std::string& operation_name,
                                QLabel* status_text, std::string_view lang,
                                const utils::ColorTable& colors, platform::Sleeper& sleeper) {
  if (no_admin) {
    logger()->warn("Restore point skipped (no admin), continuing with {}", operation_name);
    set_status(status_text, "restore_point_no_admin", lang, colors.warning);
  } else {
    logger()->warn("Failed to create restore point, continuing with {}", operation_name);
    set_status(status_text, "restore_point_warning", lang, colors.warning);
  }
  sleeper.sleep_for(kRestorePointWarningTime);
}

}  // namespace views

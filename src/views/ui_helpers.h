#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>
#include <QColor>
#include <QList>
#include <QString>

#include "optimizers/restore_point.h"
#include "optimizers/results.h"
#include "platform/clock.h"
#include "utils/app_state.h"
#include "utils/colors.h"

class QFrame;
class QLabel;
class QObject;
class QProgressBar;
class QWidget;

namespace views {

// A colour of the theme tables, "#RRGGBB" or "#RRGGBBAA" (alpha last), as a QColor; Qt itself
// would read eight digits as #AARRGGBB. Any other text gives an invalid colour.
[[nodiscard]] QColor to_qcolor(std::string_view hex);
// The same colour as style sheets read it without ambiguity: "rgba(r, g, b, a)".
[[nodiscard]] QString css_color(std::string_view hex);

[[nodiscard]] QString to_qstring(std::string_view utf8);

// A label of `pixel_size` in `color` (a COLORS value), bold when asked.
[[nodiscard]] QLabel* text_label(const QString& text, int pixel_size, std::string_view color,
                                 bool bold = false);

// Runs `fn` on the thread that owns `context` (the UI thread for every widget), through its
// event queue, from any thread. Dropped when `context` is destroyed first. Workers change
// widgets only through this.
void post_to_ui(QObject* context, std::function<void()> fn);

// post_to_ui, with a failure of `fn` logged as "{what}: {error}" instead of raised.
void post_to_ui_logged(QObject* context, std::shared_ptr<spdlog::logger> logger, const char* what,
                       std::function<void()> fn);

// Starts `body` on a new named thread that nobody waits for.
void start_daemon_thread(const QString& name, std::function<void()> body);

// A handler that code may call directly, as the keyboard and controller navigation does: it reads
// nothing but the control it belongs to.
using ControlHandler = std::function<void(QWidget& control)>;

struct ProgressContainerOptions {
  int spacing = 8;
  int padding = 20;
  int border_radius = 15;
  QString extra_style;  // further style-sheet rules for the card (border, ...)
};

// A hidden card of [status text, gap, percent text], the bar below, then `extra_controls`. The
// card takes ownership of every control handed in.
[[nodiscard]] QFrame* create_progress_container(QLabel* status_text, QLabel* progress_text,
                                                QProgressBar* progress_bar,
                                                const utils::ColorTable& colors,
                                                const QList<QWidget*>& extra_controls = {},
                                                const ProgressContainerOptions& options = {});

// The label cut to `max_len` characters followed by "..." when it is longer.
[[nodiscard]] QString cut_label(const std::string& label, int max_len);

// A progress callback for the engine's worker thread that shows (label, percent) on the three
// controls at most once per 50 ms; a call that comes sooner is held and shown when the interval
// has passed unless a newer one replaces it, and a call at 100 % is shown at once, so the last
// call of a run always reaches the screen. `clock` (the system clock when null) must outlive
// the callback.
[[nodiscard]] optimizers::ProgressCallback _make_progress_callback(
    QProgressBar* bar, QLabel* text, QLabel* status, int max_len = 40,
    platform::Clock* clock = nullptr);

// A view's background work: runs on a worker thread and may answer a step that changes the
// widgets, which is run on the UI thread.
using UiStep = std::function<void()>;
using BackgroundTask = std::function<UiStep()>;

struct BackgroundTaskOptions {
  std::string error_msg = "Background task error";
  QWidget* update_target = nullptr;       // refreshed afterwards; `page` when null
  std::optional<std::string> view_id;     // refresh only while this view is still shown
  std::function<void(QWidget*)> refresh;  // QWidget::update when empty
};

// Runs `task_func` on a daemon thread and returns at once. Its UI step runs on the UI thread;
// the refresh (and its timing line) only happen while `state.current_view` is still the view.
// A failure of the task is logged at debug level and swallowed. `state` and `page` must live
// until the process ends.
void run_background_task(utils::AppState& state, QWidget* page, BackgroundTask task_func,
                         BackgroundTaskOptions options = {});

// On a worker thread: creates a restore point named `operation_name`, showing progress and a
// failure in `status_text`. A failure is shown in the warning colour for 3 s (slept on
// `sleeper`) and answered false; the caller's run goes on either way.
bool _create_restore_point_with_ui(optimizers::RestorePoints& restore_points,
                                   const std::string& operation_name, QLabel* status_text,
                                   std::string_view lang, const utils::ColorTable& colors,
                                   platform::Sleeper& sleeper);

// The warning for a restore point that was not made (`no_admin`: for want of rights), shown in
// `status_text` for 3 s.
void show_missing_restore_point(bool no_admin, const std::string& operation_name,
                                QLabel* status_text, std::string_view lang,
                                const utils::ColorTable& colors, platform::Sleeper& sleeper);

}  // namespace views

/*
 * Does start-up work around the main window: draws views ahead of their first use, fills the
 * switch-state caches and keeps the header figures current. Drawing views and setting labels touch
 * widgets and belong on the UI thread, while probes and statistics reads run on threads of their
 * own. Cache loaders hand over their results in AppState under state_lock; a statistics read goes
 * back through post_to_ui to the task that began it.
 */
#include "views/app_startup.h"

#include <cmath>
#include <exception>
#include <future>
#include <utility>

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "utils/numbers.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

using std::chrono::steady_clock;

constexpr const char* kWarmupOrder[] = {"quick_optimize", "full_optimize",    "debloat",
                                        "maintenance",    "timer_resolution", "results",
                                        "game_booster",   "shadow_profile"};

// Wall-clock time stamps the cache entries; durations are taken from steady_clock instead, which a
// change of the system time does not move.
double wall_seconds_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double ms_since(steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - since).count();
}

QWidget* find_view(const std::vector<std::pair<std::string, QWidget*>>& views,
                   std::string_view id) {
  for (const auto& [view_id, view] : views) {
    if (view_id == id) return view;
  }
  return nullptr;
}

// Lays the view out and paints it into a pixmap, which works before the window is exposed.
void draw_once(QWidget* view) {
  view->show();
  if (view->layout()) view->layout()->activate();
  (void)view->grab();
}

// Whole percent, exact halves to even.
QString whole(double percent) { return QString::fromStdString(utils::format_fixed(percent, 0)); }

// One switch-state probe and where its result goes. The member pointers name the cache and its
// time stamp, so one function can serve all loaders.
struct Loader {
  std::string_view name;
  std::function<utils::SwitchStates()> probe;
  std::optional<utils::SwitchStates> utils::AppState::*cache;
  double utils::AppState::*cache_time;
};

// The future comes from a promise, not from std::async, so destroying it does not wait for the
// thread. A slow probe can therefore outlast prewarm_cache, and `state` and `logger`, held by
// reference, must outlive it.
std::future<void> start_loader(Loader loader, utils::AppState& state, spdlog::logger& logger,
                               std::function<double()> wall_seconds, std::function<void()> on_end) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  start_daemon_thread(QStringLiteral("prewarm:%1").arg(to_qstring(loader.name)),
                      [loader = std::move(loader), &state, &logger,
                       wall_seconds = std::move(wall_seconds), on_end = std::move(on_end), done] {
                        try {
                          utils::SwitchStates states = loader.probe();
                          // Taken when the probe has ended, so the age of the entry does not
                          // include the probe's own time. The probe runs without the lock; states
                          // and stamp are then written under one lock, so a reader that holds it
                          // sees both or neither.
                          const double now = wall_seconds();
                          std::lock_guard guard(state.state_lock);
                          state.*loader.cache = std::move(states);
                          state.*loader.cache_time = now;
                        } catch (const std::exception& e) {
                          logger.warn("Cache pre-warm of {} failed: {}", loader.name, e.what());
                        }
                        // Reached after a failed probe as well, so the waiting caller is released
                        // at once and not only at its timeout. The lock is already free here, and
                        // `on_end` may run after the caller has gone on.
                        done->set_value();
                        if (on_end) on_end();
                      });
  return ended;
}

}  // namespace

void warmup_views(const std::vector<std::pair<std::string, QWidget*>>& views_dict,
                  spdlog::logger& logger, const utils::AppState* state) {
  try {
    QWidget* previous = nullptr;
    for (const char* id : kWarmupOrder) {
      QWidget* view = find_view(views_dict, id);
      if (!view) continue;
      // Hiding the last view before the next is drawn keeps at most one of the warmed views shown.
      if (previous) previous->hide();
      draw_once(view);
      previous = view;
    }
    if (previous) previous->hide();
    std::string current = "scan";
    if (state) {
      // Held only to copy the name; the drawing below runs without it, so loaders are not kept
      // waiting.
      std::lock_guard guard(state->state_lock);
      current = state->current_view;
    }
    if (QWidget* shown = find_view(views_dict, current)) draw_once(shown);
  } catch (const std::exception& e) {
    logger.warn("View warmup failed: {}", e.what());
  }
}

void prewarm_cache(SwitchStateProbes probes, utils::AppState& state, spdlog::logger& logger,
                   PrewarmOptions options) {
  try {
    logger.info("Pre-warming cache in background...");
    const auto started = steady_clock::now();
    auto wall_seconds = options.wall_seconds ? options.wall_seconds : wall_seconds_now;
    using utils::AppState;
    const Loader loaders[] = {
        {"quick", std::move(probes.quick), &AppState::cache_quick, &AppState::cache_time_quick},
        {"full", std::move(probes.full), &AppState::cache_full, &AppState::cache_time_full},
        {"debloat", std::move(probes.debloat), &AppState::cache_debloat,
         &AppState::cache_time_debloat},
    };
    std::vector<std::future<void>> running;
    for (const Loader& loader : loaders) {
      // A probe that was not supplied leaves its cache as it is.
      if (!loader.probe) continue;
      // Called before the thread starts, so a caller that counts loaders cannot see an end before
      // its start.
      if (options.on_loader_start) options.on_loader_start();
      running.push_back(start_loader(loader, state, logger, wall_seconds, options.on_loader_end));
    }
    // The limit applies to each wait in turn, while the loaders run side by side. With 5 s and
    // probes of 4, 6 and 7 s, the waits end at about 4, 6 and 7 s; if all three hang, they end
    // after 15 s. A loader that misses its limit goes on and still fills its cache.
    for (auto& ended : running) ended.wait_for(options.wait_each);
    logger.info("Cache pre-warmed in {:.2f}s", ms_since(started) / 1000.0);
  } catch (const std::exception& e) {
    logger.warn("Cache pre-warm failed: {}", e.what());
  }
}

// The page owns the task as its QObject parent. The source is held by a shared pointer so that a
// read still running when the page is destroyed keeps it alive.
HeaderStatsTask::HeaderStatsTask(
    QWidget* page, std::map<std::string, QLabel*> stat_widgets,
    std::function<std::string_view(std::string_view, std::string_view)> get_text,
    std::function<std::string()> get_lang, SystemStatsSource get_system_stats,
    std::shared_ptr<spdlog::logger> logger, HeaderStatsOptions options)
    : QObject(page),
      page_(page),
      stat_widgets_(std::move(stat_widgets)),
      get_text_(std::move(get_text)),
      get_lang_(std::move(get_lang)),
      source_(std::make_shared<SystemStatsSource>(std::move(get_system_stats))),
      logger_(std::move(logger)),
      options_(std::move(options)),
      timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
}

void HeaderStatsTask::start() { tick(); }

void HeaderStatsTask::tick() {
  const bool focused = options_.has_focus ? options_.has_focus() : page_->isActiveWindow();
  // Armed before the checks below, so the ticks go on while the window is unfocused or a read is
  // slow.
  timer_->start(focused ? options_.focused_interval : options_.unfocused_interval);
  // One read at a time: a tick that finds the previous read unfinished starts none, so slow reads
  // do not pile up threads.
  if (!focused || reading_) return;
  reading_ = true;
  start_daemon_thread(QStringLiteral("header-stats"),
                      [source = source_, self = QPointer<HeaderStatsTask>(this), logger = logger_] {
                        const auto started = steady_clock::now();
                        std::optional<SystemStats> stats;
                        std::string error;
                        try {
                          stats = (*source)();
                        } catch (const std::exception& e) {
                          error = e.what();
                        }
                        const double read_ms = ms_since(started);
                        post_to_ui(self, [self, stats, error, read_ms, logger] {
                          if (!self) return;
                          // Cleared after a failed read too; otherwise one error would stop all
                          // later updates.
                          self->reading_ = false;
                          if (stats) {
                            self->show(*stats, read_ms);
                          } else {
                            logger->debug("Stats update error: {}", error);
                          }
                        });
                      });
}

void HeaderStatsTask::show(const SystemStats& stats, double read_ms) {
  const auto started = steady_clock::now();
  const auto set = [&](const char* key, const QString& text) {
    const auto it = stat_widgets_.find(key);
    if (it != stat_widgets_.end() && it->second) it->second->setText(text);
  };
  set("cpu", QStringLiteral("CPU: %1%").arg(whole(stats.cpu_percent)));
  set("ram", QStringLiteral("RAM: %1%").arg(whole(stats.memory_percent)));
  set("disk", QStringLiteral("Disk: %1%").arg(whole(stats.disk_percent)));
  set("gpu", stats.gpu_percent ? QStringLiteral("GPU: %1%").arg(whole(*stats.gpu_percent))
                               : to_qstring(get_text_("gpu_not_available", get_lang_())));
  // One update is enough for the shared parent, so the loop ends at the first label that has one,
  // in key order. It only schedules a repaint, so the logged show time leaves out the painting.
  for (const auto& [key, label] : stat_widgets_) {
    if (label && label->parentWidget()) {
      label->parentWidget()->update();
      break;
    }
  }
  logger_->debug("Stats update: read={:.1f}ms, show={:.1f}ms", read_ms, ms_since(started));
}

HeaderStatsTask* update_system_stats(
    QWidget* page, std::map<std::string, QLabel*> stat_widgets,
    std::function<std::string_view(std::string_view, std::string_view)> get_text,
    std::function<std::string()> get_lang, SystemStatsSource get_system_stats,
    std::shared_ptr<spdlog::logger> logger, HeaderStatsOptions options) {
  // No one has to delete the task: it goes with its page, and the returned pointer is valid no
  // longer than that. The first read starts at once if the window has the focus.
  auto* task =
      new HeaderStatsTask(page, std::move(stat_widgets), std::move(get_text), std::move(get_lang),
                          std::move(get_system_stats), std::move(logger), std::move(options));
  task->start();
  return task;
}

}  // namespace views

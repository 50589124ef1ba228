#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/logger.h>
#include <QObject>

#include "utils/app_state.h"
#include "utils/system_stats.h"

class QLabel;
class QTimer;
class QWidget;

namespace views {

// Draws every view once, hidden again afterwards, so the first real visit lays nothing out;
// then shows state.current_view again. Visibility changes only: the state is not touched.
void warmup_views(const std::vector<std::pair<std::string, QWidget*>>& views_dict,
                  spdlog::logger& logger, const utils::AppState* state);

// The engine's three state getters.
struct SwitchStateProbes {
  std::function<utils::SwitchStates()> quick;
  std::function<utils::SwitchStates()> full;
  std::function<utils::SwitchStates()> debloat;
};

struct PrewarmOptions {
  std::chrono::milliseconds wait_each{std::chrono::seconds(10)};
  // Seconds since the epoch; the wall clock when empty.
  std::function<double()> wall_seconds;
  // Called on the pre-warm's thread before each loader starts, and on the loader's thread
  // when it has ended, so an owner can wait for loaders that outlast the pre-warm.
  std::function<void()> on_loader_start;
  std::function<void()> on_loader_end;
};

// On the calling thread: runs the three probes at once on threads of their own, outside any
// lock, and stores each answer with its time in its cache pair under state_lock as it ends.
// Waits for each at most `wait_each`; a loader that runs longer stores its answer when it ends.
// A failing probe stores nothing. `state` must live until every loader has ended.
void prewarm_cache(SwitchStateProbes probes, utils::AppState& state, spdlog::logger& logger,
                   PrewarmOptions options = {});

using utils::SystemStats;
using SystemStatsSource = std::function<SystemStats()>;

struct HeaderStatsOptions {
  std::chrono::milliseconds focused_interval{std::chrono::seconds(3)};
  std::chrono::milliseconds unfocused_interval{std::chrono::seconds(10)};
  // Whether the window has the input focus; the page's active state when empty.
  std::function<bool()> has_focus;
};

// The header statistics task: on the UI loop it tests the focus, reads the figures on a worker
// (a reading can wait for the GPU tool) and shows them when they come; one reading at a time.
// Lives as long as `page`.
class HeaderStatsTask : public QObject {
 public:
  HeaderStatsTask(QWidget* page, std::map<std::string, QLabel*> stat_widgets,
                  std::function<std::string_view(std::string_view, std::string_view)> get_text,
                  std::function<std::string()> get_lang, SystemStatsSource get_system_stats,
                  std::shared_ptr<spdlog::logger> logger, HeaderStatsOptions options);

  // Takes the first reading now, then repeats.
  void start();

 private:
  void tick();
  void show(const SystemStats& stats, double read_ms);

  QWidget* const page_;
  const std::map<std::string, QLabel*> stat_widgets_;
  std::function<std::string_view(std::string_view, std::string_view)> get_text_;
  std::function<std::string()> get_lang_;
  const std::shared_ptr<SystemStatsSource> source_;
  std::shared_ptr<spdlog::logger> logger_;
  const HeaderStatsOptions options_;
  QTimer* timer_;
  bool reading_ = false;  // UI thread
};

// Starts the task for the four texts "cpu", "ram", "disk" and "gpu".
HeaderStatsTask* update_system_stats(
    QWidget* page, std::map<std::string, QLabel*> stat_widgets,
    std::function<std::string_view(std::string_view, std::string_view)> get_text,
    std::function<std::string()> get_lang, SystemStatsSource get_system_stats,
    std::shared_ptr<spdlog::logger> logger, HeaderStatsOptions options = {});

}  // namespace views

#include "views/view_switching.h"

#include <chrono>
#include <exception>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include "views/focus_looks.h"
#include "views/menu.h"
#include "views/switch_cache.h"
#include "views/theme.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

using std::chrono::steady_clock;

double ms_between(steady_clock::time_point from, steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double wall_seconds_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool on_ui_thread() {
  const auto* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void rest_all(const RowList& controls) {
  for (QWidget* control : controls) paint_resting_look(control);
}

}  // namespace

std::vector<SwitchPageCache> switch_page_caches(OptionRecord& quick, OptionRecord& full,
                                                OptionRecord& debloat) {
  using utils::AppState;
  return {
      {"quick_optimize", &AppState::cache_quick, &AppState::cache_time_quick, &quick,
       "quick optimize"},
      {"full_optimize", &AppState::cache_full, &AppState::cache_time_full, &full, "full optimize"},
      {"debloat", &AppState::cache_debloat, &AppState::cache_time_debloat, &debloat, "debloat"},
  };
}

ViewSwitcher::ViewSwitcher(utils::AppState& state, QWidget* page,
                           std::vector<SwitchPageCache> caches,
                           std::shared_ptr<spdlog::logger> logger, Hooks hooks)
    : state_(state),
      page_(page),
      caches_(std::move(caches)),
      logger_(std::move(logger)),
      hooks_(std::move(hooks)) {
  if (!hooks_.wall_seconds) hooks_.wall_seconds = wall_seconds_now;
  if (!hooks_.start_sync) {
    hooks_.start_sync = [this](const ViewParts& parts) {
      run_background_task(state_, page_, parts.sync,
                          {.error_msg = parts.view_id + " sync error",
                           .update_target = parts.view,
                           .view_id = parts.view_id,
                           .refresh = hooks_.refresh});
    };
  }
}

void ViewSwitcher::add_view(ViewParts parts) {
  const std::string id = parts.view_id;
  parts_.emplace(id, std::move(parts));
}

const ViewParts* ViewSwitcher::find(std::string_view view_id) const {
  const auto it = parts_.find(view_id);
  return it == parts_.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, QWidget*>> ViewSwitcher::views() const {
  std::vector<std::pair<std::string, QWidget*>> ordered;
  for (const std::string_view id : kViewOrder) {
    if (const ViewParts* parts = find(id)) ordered.emplace_back(parts->view_id, parts->view);
  }
  return ordered;
}

void ViewSwitcher::show_view(const std::string& view_id) {
  const int generation = ++_view_switch_gen;
  if (on_ui_thread()) {
    run_show(view_id, generation);
    return;
  }
  post_to_ui(page_, [this, view_id, generation] { run_show(view_id, generation); });
}

void ViewSwitcher::_ensure_view_initialized(const std::string& view_id) {
  if (_views_initialized.contains(view_id)) return;
  const ViewParts* parts = find(view_id);
  if (!parts || !parts->ensure_built) return;
  parts->ensure_built();
  _views_initialized.insert(view_id);
}

void ViewSwitcher::run_show(const std::string& view_id, int generation) {
  const auto started = steady_clock::now();
  if (const int current = _view_switch_gen.load(); current != generation) {
    // Overtaken before it could start: a later switch has already been shown.
    logger_->info("PERF show_view({}): SKIPPED (debounced, gen {} vs {})", view_id, generation,
                  current);
    return;
  }
  const ViewParts* target = find(view_id);
  if (!target) {
    if (const auto index = menu_index(view_id)) state_.current_menu = *index;
    if (hooks_.update_menu_selection) hooks_.update_menu_selection();
    return;
  }
  _ensure_view_initialized(view_id);
  const auto prepared = steady_clock::now();

  std::string previous;
  {
    std::lock_guard guard(state_.state_lock);
    previous = state_.current_view;
  }
  if (state_.focus_area != "menu") rest_focus_marks(previous);
  {
    std::lock_guard guard(state_.state_lock);
    state_.current_view = view_id;
  }
  state_.focus_area = "menu";
  state_.content_focus_index = 0;
  state_.content_column = "left";
  state_.prev_content_focus_index = -1;
  state_.prev_content_column = "left";
  state_.button_focus_index = 0;
  state_.prev_button_focus_index = -1;
  if (const auto index = menu_index(view_id)) state_.current_menu = *index;
  if (hooks_.update_menu_selection) hooks_.update_menu_selection();

  for (const auto& [id, parts] : parts_) {
    if (id != view_id && parts.view && parts.view->isVisible()) parts.view->hide();
  }
  if (target->view && target->view->isHidden()) target->view->show();
  // A switch page that applies its cached states itself does so in its on_show.
  const bool cached = target->on_show ? target->on_show() : apply_cache_if_fresh(view_id);

  const int current = _view_switch_gen.load();
  if (current != generation) {
    logger_->info("PERF show_view({}): SKIPPED (debounced, gen {} vs {})", view_id, generation,
                  current);
    return;
  }
  const auto refresh_started = steady_clock::now();
  refresh(target->view);
  if (previous != view_id) {
    if (const ViewParts* left = find(previous)) refresh(left->view);
  }
  const auto finished = steady_clock::now();
  logger_->info("PERF show_view({}): init={:.1f}ms, prep={:.1f}ms, update={:.1f}ms, TOTAL={:.1f}ms",
                view_id, ms_between(started, prepared), ms_between(prepared, refresh_started),
                ms_between(refresh_started, finished), ms_between(started, finished));

  if (target->sync && !cached) hooks_.start_sync(*target);
}

bool ViewSwitcher::apply_cache_if_fresh(const std::string& view_id) {
  const SwitchPageCache* page = nullptr;
  for (const SwitchPageCache& entry : caches_) {
    if (entry.view_id == view_id) page = &entry;
  }
  const ViewParts* parts = find(view_id);
  if (!page || !parts) return false;
  const double now = hooks_.wall_seconds();
  std::lock_guard guard(state_.state_lock);
  for (const SwitchPageCache& entry : caches_) {
    if (!utils::is_cache_fresh(state_.*entry.cache_time, now)) return false;
  }
  static const RowList kNoRows;
  return apply_cached_state(state_.*page->cache, *page->options,
                            parts->switch_containers ? *parts->switch_containers : kNoRows,
                            page->log_name);
}

void ViewSwitcher::rest_focus_marks(const std::string& view_id) {
  const ViewParts* parts = find(view_id);
  if (!parts) return;
  if (parts->switch_containers) rest_all(*parts->switch_containers);
  for (const auto& [key, rows] : parts->nav.containers) {
    if (rows) rest_all(*rows);
  }
  const auto rest_buttons = [](const std::shared_ptr<ButtonList>& buttons) {
    if (!buttons) return;
    for (QWidget* button : *buttons) paint_resting_look(button);
  };
  rest_buttons(parts->buttons);
  for (const auto& [key, buttons] : parts->nav.buttons) rest_buttons(buttons);
  for (const auto& [key, widget] : parts->nav.widgets) {
    if (const auto* control = std::any_cast<QWidget*>(&widget)) paint_resting_look(*control);
    if (const auto* list = std::any_cast<std::shared_ptr<RowList>>(&widget)) {
      if (*list) rest_all(**list);
    }
    if (const auto* rows = std::any_cast<std::function<RowList()>>(&widget)) {
      if (*rows) rest_all((*rows)());
    }
  }
  if (const auto it = parts->nav.callbacks.find("update_slider_focus");
      it != parts->nav.callbacks.end()) {
    if (const auto* paint = std::any_cast<std::function<void(bool)>>(&it->second)) {
      if (*paint) (*paint)(false);
    }
  }
}

void ViewSwitcher::refresh(QWidget* widget) {
  if (!widget) return;
  try {
    if (hooks_.refresh) {
      hooks_.refresh(widget);
    } else {
      widget->update();
    }
  } catch (const std::exception& e) {
    logger_->debug("View refresh failed, refreshing the page: {}", e.what());
    if (page_) page_->update();
  }
}

}  // namespace views

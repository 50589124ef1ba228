#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

#include "utils/app_state.h"
#include "views/option_records.h"
#include "views/view_context.h"

class QWidget;

namespace views {

// One switch page's cache pair, option record and log name.
struct SwitchPageCache {
  std::string_view view_id;
  std::optional<utils::SwitchStates> utils::AppState::*cache;
  double utils::AppState::*cache_time;
  OptionRecord* options;
  std::string_view log_name;
};

// The three switch pages' entries, in the order quick, full, debloat.
[[nodiscard]] std::vector<SwitchPageCache> switch_page_caches(OptionRecord& quick,
                                                              OptionRecord& full,
                                                              OptionRecord& debloat);

// The one way to change the shown view. Holds the present views' parts by id.
class ViewSwitcher {
 public:
  struct Hooks {
    // Seconds since the epoch; the wall clock when empty.
    std::function<double()> wall_seconds;
    // A view's refresh; QWidget::update when empty.
    std::function<void(QWidget*)> refresh;
    // Starts a view's background synchronisation; run_background_task when empty.
    std::function<void(const ViewParts&)> start_sync;
    // The sidebar's selection: moved to state.current_menu.
    std::function<void()> update_menu_selection;
  };

  ViewSwitcher(utils::AppState& state, QWidget* page, std::vector<SwitchPageCache> caches,
               std::shared_ptr<spdlog::logger> logger, Hooks hooks);

  // Takes a built view; a second view with the same id is ignored.
  void add_view(ViewParts parts);
  [[nodiscard]] const ViewParts* find(std::string_view view_id) const;
  // The present views' roots in content-stack order.
  [[nodiscard]] std::vector<std::pair<std::string, QWidget*>> views() const;

  // Shows `view_id`; from any thread (a call off the UI thread is carried over to it). A view
  // that is not present only moves the sidebar selection.
  void show_view(const std::string& view_id);
  // Builds a switch page's rows once.
  void _ensure_view_initialized(const std::string& view_id);

 private:
  void run_show(const std::string& view_id, int generation);
  // Every focus mark the navigation may have drawn on the view goes back to its resting look.
  void rest_focus_marks(const std::string& view_id);
  // Under state_lock: applies the cached states when all three caches are fresh.
  bool apply_cache_if_fresh(const std::string& view_id);
  void refresh(QWidget* widget);

  utils::AppState& state_;
  QWidget* const page_;
  const std::vector<SwitchPageCache> caches_;
  std::shared_ptr<spdlog::logger> logger_;
  Hooks hooks_;
  std::map<std::string, ViewParts, std::less<>> parts_;  // UI thread
  std::atomic<int> _view_switch_gen{0};
  std::set<std::string, std::less<>> _views_initialized;  // UI thread
};

}  // namespace views

#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <QFrame>
#include <QString>

#include "utils/app_state.h"

class QPushButton;
class QVBoxLayout;

namespace views {

// One sidebar entry: its view, its icon and the keys of its two texts.
struct MenuEntry {
  std::string_view id;
  std::string_view icon;
  std::string_view title_key;
  std::string_view desc_key;
};

inline constexpr std::array<MenuEntry, 8> kMenuEntries = {{
    {"scan", "search", "menu_scan", "scan_subtitle"},
    {"quick_optimize", "bolt", "menu_quick", "quick_optimize_subtitle"},
    {"debloat", "delete_sweep", "menu_debloat", "debloat_subtitle"},
    {"maintenance", "build", "menu_maintenance", "maintenance_subtitle"},
    {"timer_resolution", "timer", "menu_timer_resolution", "timer_resolution_subtitle"},
    {"game_booster", "speed", "menu_game_booster", "game_booster_subtitle"},
    {"full_optimize", "rocket_launch", "menu_full", "full_optimize_subtitle"},
    {"shadow_profile", "person_add", "shadow_profile", "shadow_profile_desc"},
}};

// The position of the entry of a view; absent for a view without one (results).
[[nodiscard]] std::optional<int> menu_index(std::string_view view_id);

// An entry as built: its texts in the language of the start.
struct MenuItem {
  std::string id;
  std::string icon;
  QString title;
  QString desc;
};

using MenuContainers = std::vector<QFrame*>;

// An entry's widget: a box holding a row of [icon, column of [row of [title], description]].
class MenuItemWidget : public QFrame {
 public:
  MenuItemWidget(int index, std::function<void(int)> on_click);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  const int index_;
  std::function<void(int)> on_click_;
  bool pressed_ = false;
};

// Builds entry `index`, appends it to `menu_containers` and answers it; entry 0 starts
// selected.
QFrame* create_menu_item(int index, const MenuItem& item, MenuContainers& menu_containers,
                         std::function<void(int)> on_menu_click_fn);

// The selected or resting look of one entry; an index outside the list is ignored.
void update_menu_item_style(int index, bool is_selected, MenuContainers& menu_containers);

// Moves the selected look from state.prev_menu to state.current_menu and repaints those two
// entries alone.
void update_menu_selection(utils::AppState& state, MenuContainers& menu_containers,
                           spdlog::logger& logger);

using TextLookup = std::function<std::string_view(std::string_view key, std::string_view lang)>;

// New titles and descriptions, found by position, for the entries whose widgets have the
// entry's shape; the others are skipped with a debug line.
void update_menu_texts_for_language(MenuContainers& menu_containers, const TextLookup& get_text,
                                    std::string_view lang, spdlog::logger& logger);

// The left panel: the logo (a drag area), a divider, the menu header, the entries and the
// Settings button at the bottom.
class Sidebar : public QWidget {
 public:
  Sidebar(const std::filesystem::path& assets_dir, const TextLookup& get_text,
          std::string_view lang, std::function<void(int)> on_menu_click);

  [[nodiscard]] MenuContainers& menu_containers() noexcept { return menu_containers_; }
  [[nodiscard]] const std::vector<MenuItem>& menu_items() const noexcept { return menu_items_; }
  [[nodiscard]] QPushButton* settings_button() const noexcept { return settings_button_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit_entries();

  std::vector<MenuItem> menu_items_;
  MenuContainers menu_containers_;
  QPushButton* settings_button_;
  QVBoxLayout* entries_column_ = nullptr;
  QWidget* scroll_viewport_ = nullptr;
};

}  // namespace views

#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "optimizers/game_booster.h"
#include "views/auto_booster_ui.h"
#include "views/view_context.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace views {

// The Game Booster screen: the manual booster (the categories to close, what they hold now,
// Activate and Deactivate on the engine's booster) over the auto booster panel. The engine's
// calls and every walk of the process list run on workers; workers change widgets only through
// the UI thread.
class GameBoosterView : public std::enable_shared_from_this<GameBoosterView> {
 public:
  explicit GameBoosterView(ViewContext& context);

  // Builds the screen; called once, right after construction.
  void build();
  [[nodiscard]] ViewParts parts();

  // The handlers (game_booster_actions).
  QWidget* create_booster_category(const optimizers::GameBoosterCategory& category);
  // Reads what a boost could free now on a worker and shows it; nothing while a boost runs.
  void update_potential_stats(bool auto_update = true);
  void on_activate_boost();
  void on_deactivate_boost();
  void on_refresh_stats();
  void on_category_toggle(const std::string& id, bool ticked);

  [[nodiscard]] UiStep sync();
  void rebuild(const std::string& lang);

  [[nodiscard]] QWidget* container() const { return container_; }
  [[nodiscard]] bool shows_active_display() const { return shows_active_; }

 private:
  void build_widgets(const std::string& lang);
  [[nodiscard]] QWidget* build_booster_card();
  [[nodiscard]] QWidget* build_category_card();
  // What the ticked categories hold now (any thread); absent when it cannot be read.
  [[nodiscard]] std::optional<optimizers::BoostPotentialStats> read_potential();
  void show_potential(const optimizers::BoostPotentialStats& stats);
  void show_active_display(double ram_freed, int processes_killed);
  void show_idle_display(int processes_restored);
  void show_error(const QString& message);
  // From a worker: the error on the status line.
  void post_error(const QString& error);
  void set_status(const QString& text, std::string_view color_key);
  void set_categories_enabled(bool enabled);
  void hand_categories_to_auto_booster();
  [[nodiscard]] optimizers::BoosterCategoryChoice categories_copy() const;
  [[nodiscard]] bool active() const;
  // Claims the busy flag and runs `work` on a daemon worker; afterwards, on the UI thread, gives
  // the flag back, enables `button` and hides the progress bar.
  void run_flow(QPushButton* button, const char* status_key, std::function<void()> work);
  [[nodiscard]] optimizers::BoosterProgressCallback progress_callback();
  void post(std::function<void()> fn) const;
  [[nodiscard]] QString text(std::string_view key) const;

  ViewContext& ctx_;
  bool shows_active_ = false;  // UI thread

  QWidget* container_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* restore_note_ = nullptr;
  QLabel* status_text_ = nullptr;
  QLabel* ram_text_ = nullptr;
  QLabel* ram_label_ = nullptr;
  QLabel* processes_text_ = nullptr;
  QPushButton* activate_btn_ = nullptr;
  QPushButton* deactivate_btn_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QToolButton* refresh_btn_ = nullptr;
  std::map<std::string, QCheckBox*> category_controls_;
  std::shared_ptr<RowList> left_containers_ = std::make_shared<RowList>();
  std::shared_ptr<RowList> right_containers_ = std::make_shared<RowList>();
  std::shared_ptr<ButtonList> buttons_ = std::make_shared<ButtonList>();
  std::shared_ptr<ButtonList> activate_list_ = std::make_shared<ButtonList>();
  std::shared_ptr<ButtonList> deactivate_list_ = std::make_shared<ButtonList>();
  std::optional<AutoBoosterSection> section_;
};

// The game booster subsystem's view builder.
[[nodiscard]] std::vector<ViewParts> build_game_booster_view(ViewContext& context);

}  // namespace views

// The manual booster's handlers of the Game Booster screen: the category rows, the potential
// figures, Activate, Deactivate and Refresh.
#include <exception>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "optimizers/optimizer.h"
#include "utils/booster/auto_game_booster.h"
#include "utils/numbers.h"
#include "views/game_booster_view.h"
#include "views/ui_helpers.h"
#include "views/widget_kit.h"

namespace views {
namespace {

// The leading '#' makes set_status take this as a literal colour instead of a key of the palette.
constexpr const char* kErrorColor = "#ef4444";

// Formats without decimals, so 812.3 reads "812 MB". show_active_display puts a "+" in front of
// the result.
QString whole_mb(double mb) {
  return to_qstring(utils::format_fixed(mb, 0)) + QStringLiteral(" MB");
}

}  // namespace

// Builds one category row and files its checkbox in category_controls_ under the category's id,
// where set_categories_enabled finds it when a boost starts or ends. The caller places the
// returned row and lists it for the navigation.
QWidget* GameBoosterView::create_booster_category(const optimizers::GameBoosterCategory& category) {
  const auto& colors = ctx_.colors;
  const std::string id(category.id);
  QFrame* row =
      make_card(QStringLiteral("booster_category_") + to_qstring(id), "bg_dark", 8, colors);
  auto* layout = row_layout(10);
  layout->setContentsMargins(10, 8, 10, 8);
  QCheckBox* box = make_checkbox({}, 15, colors, "text_primary");
  box->setObjectName(QStringLiteral("booster_category_check_") + to_qstring(id));
  box->setFocusPolicy(Qt::NoFocus);  // disabled by a boost, it must not pull the page along
  box->setChecked(category.default_on);
  layout->addWidget(box, 0, Qt::AlignVCenter);
  auto* texts = column_layout(2);
  texts->addWidget(
      make_weighted_text(to_qstring(category.name), 15, QFont::Medium, colors, "text_primary"));
  QLabel* description = make_text(to_qstring(category.description), 13, colors, "text_secondary");
  description->setWordWrap(true);
  texts->addWidget(description);
  layout->addLayout(texts, 1);
  row->setLayout(layout);
  category_controls_[id] = box;
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  // Qt emits clicked for the mouse and for click(), but not for setChecked. The navigation toggles
  // rows with click(), so a controller press ends in the same handler as the mouse.
  QObject::connect(box, &QCheckBox::clicked, [weak, id, box] {
    if (const auto self = weak.lock()) self->on_category_toggle(id, box->isChecked());
  });
  return row;
}

// The new tick has to be stored first, because both calls after it work from a fresh
// categories_copy(). The lock's block ends before them, as categories_copy() takes the same lock
// again and would deadlock on a plain mutex.
void GameBoosterView::on_category_toggle(const std::string& id, bool ticked) {
  {
    std::lock_guard guard(ctx_.state_lock);
    (void)ctx_.game_booster_state.categories->set(id, ticked);
  }
  hand_categories_to_auto_booster();
  update_potential_stats(true);
}

// The copy is complete, and the state lock released, before the auto booster is called, so its
// setter runs without this lock held.
void GameBoosterView::hand_categories_to_auto_booster() {
  if (ctx_.auto_booster != nullptr) ctx_.auto_booster->set_external_categories(categories_copy());
}

// The return value is built while the guard still stands, so a worker can use its own copy without
// holding the lock.
optimizers::BoosterCategoryChoice GameBoosterView::categories_copy() const {
  std::lock_guard guard(ctx_.state_lock);
  return ctx_.game_booster_state.categories->entries();
}

// Tells what the engine state says, while shows_active_ tells what the labels show; the two differ
// until the posted display step has run. The answer may be out of date as soon as the lock is
// released.
bool GameBoosterView::active() const {
  std::lock_guard guard(ctx_.state_lock);
  return ctx_.game_booster_state.active;
}

// Turns an exception into a log line and an empty result. Callers then leave the figures on screen
// as they are instead of showing zeros.
std::optional<optimizers::BoostPotentialStats> GameBoosterView::read_potential() {
  try {
    return ctx_.optimizer.get_potential_boost_stats(categories_copy());
  } catch (const std::exception& e) {
    ctx_.logger->error("Error getting potential stats: {}", e.what());
    return std::nullopt;
  }
}

// Reads on a worker and shows the figures in a step posted to the UI thread. The first check saves
// the walk during a boost; with auto_update false the labels change without an explicit page
// update.
void GameBoosterView::update_potential_stats(bool auto_update) {
  if (active()) return;
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  start_daemon_thread(QStringLiteral("booster_potential"), [weak, auto_update] {
    const auto self = weak.lock();
    if (!self) return;
    const auto stats = self->read_potential();
    if (!stats) return;
    self->post([weak, stats = *stats, auto_update] {
      const auto view = weak.lock();
      // A boost may have been activated while the worker was reading. Without this second check
      // the older figures would overwrite the freed memory that show_active_display has put up.
      if (!view || view->active()) return;
      view->show_potential(stats);
      if (auto_update) view->ctx_.page->update();
    });
  });
}

// The amount of memory, not the count, picks the status line: 812.3 MB in 5 processes gives the
// found text with 5, while a total of 0 gives the no-match text whatever the count is.
void GameBoosterView::show_potential(const optimizers::BoostPotentialStats& stats) {
  const QString count = QString::number(stats.process_count);
  ram_text_->setText(whole_mb(stats.total_ram_mb));
  processes_text_->setText(text("processes_running").replace(QStringLiteral("{count}"), count));
  status_text_->setText(
      stats.total_ram_mb > 0
          ? text("found_processes_to_optimize").replace(QStringLiteral("{count}"), count)
          : text("no_matching_processes"));
}

// Takes two forms of colour: "success" is looked up in the palette, while "#ef4444" is used as it
// stands.
void GameBoosterView::set_status(const QString& message, std::string_view color_key) {
  status_text_->setText(message);
  status_text_->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;")
          .arg(color_key.starts_with('#') ? css_color(color_key) : css(ctx_.colors, color_key)));
}

void GameBoosterView::show_error(const QString& message) {
  set_status(QStringLiteral("Error: ") + message, kErrorColor);
}

// A disabled box also keeps the controller out, since the navigation's can_take_focus refuses a
// row whose switch is disabled.
void GameBoosterView::set_categories_enabled(bool enabled) {
  for (const auto& [id, box] : category_controls_) box->setEnabled(enabled);
}

// Setting shows_active_ makes later sync() steps leave this display alone and keeps rebuild() from
// replacing the status and memory captions. show_idle_display undoes each of the switches made
// here. UI thread.
void GameBoosterView::show_active_display(double ram_freed, int processes_killed) {
  shows_active_ = true;
  ram_text_->setText(QStringLiteral("+") + whole_mb(ram_freed));
  set_color(ram_text_, ctx_.colors, "success");
  ram_label_->setText(text("booster_ram_freed"));
  processes_text_->setText(QString::number(processes_killed) +
                           QStringLiteral(" processes stopped"));
  set_status(text("booster_active"), "success");
  activate_btn_->setVisible(false);
  deactivate_btn_->setVisible(true);
  set_categories_enabled(false);
}

// Leaves the memory and process figures of the boost in place; the show_potential step that
// on_deactivate_boost posts next replaces them. UI thread.
void GameBoosterView::show_idle_display(int processes_restored) {
  shows_active_ = false;
  set_color(ram_text_, ctx_.colors, "accent");
  ram_label_->setText(text("ram_available_to_free"));
  set_status(text("restored_processes")
                 .replace(QStringLiteral("{count}"), QString::number(processes_restored)),
             "text_secondary");
  activate_btn_->setVisible(true);
  deactivate_btn_->setVisible(false);
  set_categories_enabled(true);
}

// The callback may be called from the worker, so it touches no widget itself and posts a step
// instead. That step holds its own copy of the message, because the reference is valid only during
// the call.
optimizers::BoosterProgressCallback GameBoosterView::progress_callback() {
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  return [weak](int percent, const std::string& message) {
    const auto self = weak.lock();
    if (!self) return;
    self->post([weak, percent, message] {
      const auto view = weak.lock();
      if (!view) return;
      view->status_text_->setText(to_qstring(message));
      view->progress_->setValue(percent);
      view->ctx_.page->update();
    });
  };
}

void GameBoosterView::run_flow(QPushButton* button, const char* status_key,
                               std::function<void()> work) {
  // The claim comes before the first widget change, so a refused action leaves the button, the bar
  // and the status line as they were.
  if (!ctx_.set_busy(true)) {
    ctx_.logger->info("Game Booster: busy, the action is not started");
    return;
  }
  button->setEnabled(false);
  progress_->setValue(0);
  progress_->setVisible(true);
  status_text_->setText(text(status_key));
  ctx_.page->update();
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  start_daemon_thread(QStringLiteral("game_booster"), [weak, button, work = std::move(work)] {
    work();
    const auto self = weak.lock();
    if (!self) return;
    // The flag is given back here on the worker, ahead of the posted step. The button stays
    // disabled until that step runs on the UI thread.
    self->ctx_.set_busy(false);
    self->post([weak, button] {
      const auto view = weak.lock();
      if (!view) return;
      // The raw button pointer is used only once the view has been locked, as the view is released
      // when the container holding the button is destroyed.
      button->setEnabled(true);
      view->progress_->setVisible(false);
      view->ctx_.page->update();
    });
  });
}

void GameBoosterView::post_error(const QString& error) {
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  post([weak, error] {
    if (const auto view = weak.lock()) view->show_error(error);
  });
}

// The worker's outcome takes one of three ways: a refused result and an exception both end in
// post_error with the state unchanged, and success stores the state and then posts the display.
void GameBoosterView::on_activate_boost() {
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  run_flow(activate_btn_, "booster_activating", [weak] {
    const auto self = weak.lock();
    if (!self) return;
    try {
      const auto result = self->ctx_.optimizer.activate_game_booster(self->categories_copy(),
                                                                     self->progress_callback());
      if (!result.success) {
        self->post_error(to_qstring(result.error.value_or("Unknown error")));
        return;
      }
      {
        // The state is written before the display step is posted, so an update_potential_stats
        // step that runs from now on sees the boost and drops its figures. The stats are kept for
        // sync(), which can build the same display from them.
        std::lock_guard guard(self->ctx_.state_lock);
        self->ctx_.game_booster_state.active = true;
        self->ctx_.game_booster_state.stats = {result.ram_freed_mb, result.processes_killed};
      }
      self->post([weak, result] {
        if (const auto view = weak.lock()) {
          view->show_active_display(result.ram_freed_mb, result.processes_killed);
        }
      });
    } catch (const std::exception& ex) {
      self->ctx_.logger->error("Game Booster error: {}", ex.what());
      self->post_error(to_qstring(ex.what()));
    }
  });
}

// Mirrors on_activate_boost, with a second reading at the end. On failure the state stays active,
// so the boost display and the Deactivate button remain.
void GameBoosterView::on_deactivate_boost() {
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  run_flow(deactivate_btn_, "booster_restoring", [weak] {
    const auto self = weak.lock();
    if (!self) return;
    try {
      const auto result = self->ctx_.optimizer.deactivate_game_booster(self->progress_callback());
      if (!result.success) {
        self->post_error(to_qstring(result.error.value_or("Unknown error")));
        return;
      }
      {
        std::lock_guard guard(self->ctx_.state_lock);
        self->ctx_.game_booster_state.active = false;
        self->ctx_.game_booster_state.stats = {};
      }
      const int restored = result.processes_restored;
      self->post([weak, restored] {
        if (const auto view = weak.lock()) view->show_idle_display(restored);
      });
      // The figures of the programs running now, those just started again among them.
      const auto potential = self->read_potential();
      // Posted after the idle display, so these figures replace those of the boost. When the
      // reading is absent, the text from show_idle_display stays.
      if (potential) {
        self->post([weak, stats = *potential] {
          if (const auto view = weak.lock()) view->show_potential(stats);
        });
      }
    } catch (const std::exception& ex) {
      self->ctx_.logger->error("Game Booster restore error: {}", ex.what());
      self->post_error(to_qstring(ex.what()));
    }
  });
}

// Takes the same path as a category tick, so a press during a boost changes nothing.
void GameBoosterView::on_refresh_stats() { update_potential_stats(true); }

}  // namespace views

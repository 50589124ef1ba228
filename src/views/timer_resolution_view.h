#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/clock.h"
#include "utils/timer_resolution.h"
#include "views/timer_status.h"
#include "views/view_context.h"

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace views {

// The Timer Resolution screen: a target slider and the actions Apply, Measure, Auto-detect,
// Persist and Reset on the window's shared timer tool, with the current resolution and a
// status line. Every action runs on its own worker under the busy flag; workers change widgets
// only through the UI thread.
class TimerResolutionView : public std::enable_shared_from_this<TimerResolutionView> {
 public:
  // The waits after an action go through `sleeper`.
  TimerResolutionView(ViewContext& context, platform::Sleeper& sleeper);

  [[nodiscard]] ViewParts parts();

  // Reads the system's range until a reading succeeds and refreshes the current readout.
  [[nodiscard]] UiStep sync();
  void rebuild(const std::string& lang);
  void adjust_slider(const std::string& direction);
  void update_slider_focus(bool focused);

  // The click handlers of the five buttons.
  void on_apply();
  void on_measure();
  void _start_auto_detect();
  void on_persist();
  void on_reset();

  [[nodiscard]] double slider_value() const { return _slider_value; }
  [[nodiscard]] QWidget* container() const { return container_; }

 private:
  enum class Action { apply, measure, auto_detect, persist, reset };

  void build_widgets();
  void build_column(const std::string& lang);
  void retext(const std::string& lang);
  void run_action(Action action);
  [[nodiscard]] TimerStatus work(Action action, double target);
  void show_status(const TimerStatus& status);
  void show_start(Action action, double target);
  void _reset_measure_display();
  void set_status_text(const QString& text, std::string_view color_key);
  void show_readout(const Readout& readout);
  void set_target(double value, bool move_slider);
  void apply_range(const utils::ResolutionRange& range);
  [[nodiscard]] double position_value(int position) const;
  [[nodiscard]] utils::TimerResolution* tool() const;
  void post(std::function<void()> fn) const;
  [[nodiscard]] QString text(std::string_view key, std::string_view lang) const;

  ViewContext& ctx_;
  platform::Sleeper& sleeper_;

  double _slider_value = 0.5;  // the stored target in ms, 3 decimals (UI thread)
  double slider_min_ = 0.5;    // UI thread, with the slider's divisions
  double slider_max_ = 1.0;
  int divisions_ = 50;
  std::atomic<bool> range_loaded_{false};
  bool status_is_ready_ = true;  // the status shows the ready text (UI thread)

  QPointer<QWidget> container_;
  QWidget* column_ = nullptr;
  QVBoxLayout* column_layout_ = nullptr;
  QLabel* current_value_ = nullptr;
  QLabel* target_value_ = nullptr;
  QLabel* best_value_ = nullptr;
  QSlider* slider_ = nullptr;
  QFrame* slider_frame_ = nullptr;
  QPushButton* apply_button_ = nullptr;
  QPushButton* measure_button_ = nullptr;
  QPushButton* autodetect_button_ = nullptr;
  QPushButton* persist_button_ = nullptr;
  QPushButton* reset_button_ = nullptr;
  QLabel* status_text_ = nullptr;
  QLabel* status_detail_ = nullptr;
  QLabel* resolution_label_ = nullptr;
  QLabel* resolution_value_ = nullptr;
  QLabel* sleep_label_ = nullptr;
  QLabel* sleep_value_ = nullptr;
  std::shared_ptr<ButtonList> buttons_ = std::make_shared<ButtonList>();
};

// The timer subsystem's view builder.
[[nodiscard]] std::vector<ViewParts> build_timer_resolution_view(ViewContext& context,
                                                                 platform::Sleeper& sleeper);

}  // namespace views

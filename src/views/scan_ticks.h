#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/logger.h>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include "utils/colors.h"

class QLabel;
class QTimer;

namespace views {

// Where one tick of the ring sits: its box's top-left corner in the stack and its turn in
// degrees clockwise from twelve o'clock (it points at the centre).
struct TickPlace {
  double left = 0;
  double top = 0;
  double angle = 0;
};

// Percent of the ring the time curve has reached `seconds` after the start: linear up to 93 at
// 8 s, then creeping towards 99.
[[nodiscard]] double time_percent(double seconds);
[[nodiscard]] TickPlace tick_place(int index, double stack_center);

// The texts the frame loop writes.
struct ScanTextWidgets {
  QPointer<QLabel> button_text;
  QPointer<QLabel> button_subtext;
  QPointer<QLabel> status_text;
};

// The record the frame loop (UI thread) and the scan worker share. Every field is read and
// written whole: the flags and counters are atomic, the texts under their own small lock.
struct AnimationState {
  std::atomic<int> current_lit{0};
  std::atomic<bool> animation_running{false};
  std::atomic<bool> complete_circle_and_stop{false};
  std::atomic<int> target_percent{0};
  std::atomic<int> displayed_percent{0};
  // UI thread only: refreshed each frame (the ring itself when null), and the three texts.
  QPointer<QWidget> update_target;
  ScanTextWidgets scan_text_widgets;

  [[nodiscard]] std::string target_category() const;
  [[nodiscard]] std::string target_status() const;
  void set_targets(std::string category, std::string status);

 private:
  mutable std::mutex texts_lock_;  // guards the two texts
  std::string target_category_;
  std::string target_status_;
};

// The ring of 100 radial ticks around the scan button, painted in one widget: the dim ticks
// and, over them, the lit ticks, each fading in and out over 80 ms. One timer drives the frame
// loop; a reset or a restart bumps the loop's generation, so a stale frame does nothing.
class ScanTicks : public QWidget {
 public:
  static constexpr int TICK_COUNT = 100;
  static constexpr double TICK_RADIUS = 108;
  static constexpr double TICK_LENGTH = 25;
  static constexpr double TICK_WIDTH = 5;
  static constexpr double ESTIMATED_DURATION = 8.0;
  static constexpr int FRAME_MS = 16;

  // `now_seconds`: a steady clock in seconds (the system's when empty).
  ScanTicks(const utils::ColorTable& colors, std::shared_ptr<spdlog::logger> logger,
            double stack_center, std::function<double()> now_seconds = {},
            QWidget* parent = nullptr);

  // Lights the ticks below the whole part of `percent`, unlights the rest.
  void update(double percent);
  // The lit gradient of `color` (success, warning or error; green otherwise) on all 100 ticks,
  // all lit.
  void set_color(std::string_view color);
  // From any thread: a progress report, kept only when it rises.
  void set_scan_progress(int percent, const std::string& category, const std::string& status = {});
  // Every field of the record back to its start, every tick unlit and green; a running loop
  // ends.
  void reset();
  // Starts the frame loop on the UI thread; it runs until the record's running flag is cleared.
  void animate_loop();

  [[nodiscard]] AnimationState& animation_state() { return state_; }
  [[nodiscard]] bool is_lit(int index) const { return lit_[static_cast<std::size_t>(index)]; }
  [[nodiscard]] int lit_count() const;
  [[nodiscard]] std::string_view lit_color() const { return lit_color_; }
  [[nodiscard]] bool loop_running() const;
  // Frames the loop has run since it last started.
  [[nodiscard]] int frames_run() const { return frames_; }
  // One frame of the loop, as the timer runs it.
  void _frame();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void set_lit(int index, bool lit);
  void end_loop();
  [[nodiscard]] double now() const;
  [[nodiscard]] double tick_opacity(int index, double now_ms) const;
  // The ticks whose fade runs or has just ended, to be painted again.
  [[nodiscard]] QRegion fading_region(double now_ms) const;
  // The dim ring, painted once per pixel ratio.
  [[nodiscard]] const QPixmap& dim_ring();
  // One tick in one lit look, painted once per pixel ratio, to be drawn at its bounds.
  [[nodiscard]] const QPixmap& lit_tick(int look, int index);
  [[nodiscard]] bool stale(const QPixmap& image) const;

  const utils::ColorTable& colors_;
  std::shared_ptr<spdlog::logger> logger_;
  const double stack_center_;
  std::function<double()> now_seconds_;
  AnimationState state_;
  std::array<bool, TICK_COUNT> lit_{};
  std::array<double, TICK_COUNT> changed_ms_{};  // when each tick last changed, for its fade
  double last_change_ms_ = 0;
  std::string_view lit_color_;
  std::array<TickPlace, TICK_COUNT> places_;
  std::array<QRect, TICK_COUNT> bounds_;  // each tick's box turned, with its anti-aliased edge
  QPixmap dim_ring_;
  std::array<std::array<QPixmap, TICK_COUNT>, 3> lit_ticks_;  // green, warning, error
  QTimer* timer_;
  unsigned generation_ = 0;
  unsigned loop_generation_ = 0;
  double loop_start_ = 0;
  int lit_counter_ = 0;
  int completion_frames_ = 0;
  int frames_ = 0;
};

}  // namespace views

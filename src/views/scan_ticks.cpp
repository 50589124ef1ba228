/*
 * Animates and paints the ring of ticks around the scan button. The frame loop advances the ring
 * by elapsed time, not by the reported percent: the worker's reports supply the label texts, and
 * the completion flag makes the loop race to 100. set_lit stamps each change with its time, from
 * which tick_opacity derives the fade and fading_region the area to repaint, and paintEvent
 * composes cached images. To start a run, reset the ring, set the record's running flag and texts,
 * then call animate_loop. Widget work belongs on the UI thread; set_scan_progress may come from
 * the worker.
 */
#include "views/scan_ticks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QTransform>

#include "views/ui_helpers.h"

namespace views {
namespace {

constexpr double kFadeMs = 80;
constexpr int kCompletionStep = 3;
constexpr int kTimeStep = 2;
// Frames granted after the ring is full for the shown percent to catch up with it.
constexpr int kMaxCompletionFrames = 8;

struct Gradient {
  const char* inner;
  const char* outer;
};

constexpr Gradient kDim{"#5a5a6a", "#2a2a3a"};
constexpr Gradient kGreen{"#00FF88", "#004422"};
constexpr Gradient kWarning{"#FFD700", "#665500"};
constexpr Gradient kError{"#FF6B6B", "#662222"};

// Matches by the table's colour text, so any colour other than its warning and error gives green.
Gradient gradient_of(std::string_view color, const utils::ColorTable& colors) {
  if (color == colors.warning) return kWarning;
  if (color == colors.error) return kError;
  return kGreen;
}

// Draws one tick, the painter turned about the tick's centre; the gradient runs from the inner
// end (the box's bottom before the turn) to the outer end.
void paint_tick(QPainter& painter, const TickPlace& place, const Gradient& colors, double opacity) {
  if (opacity <= 0) return;
  constexpr double w = ScanTicks::TICK_WIDTH;
  constexpr double h = ScanTicks::TICK_LENGTH;
  painter.save();
  // With the origin at the tick's centre, the rotation turns the box in place; save and restore
  // keep the transform from reaching the next tick.
  painter.translate(place.left + w / 2, place.top + h / 2);
  painter.rotate(place.angle);
  const QRectF box(-w / 2, -h / 2, w, h);
  QLinearGradient fill(box.bottomLeft(), box.topLeft());
  fill.setColorAt(0, to_qcolor(colors.inner));
  fill.setColorAt(1, to_qcolor(colors.outer));
  painter.setOpacity(opacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 1, 1);
  painter.restore();
}

constexpr std::array<Gradient, 3> kLitLooks = {kGreen, kWarning, kError};

// Comparing the pointers is enough, as the gradients passed in are copies of the constants above.
// The result is the first index into lit_ticks_, so the order of kLitLooks must match that cache.
int look_of(const Gradient& gradient) {
  for (std::size_t i = 0; i < kLitLooks.size(); ++i) {
    if (kLitLooks[i].inner == gradient.inner) return static_cast<int>(i);
  }
  return 0;
}

// The pixels a tick at `place` touches.
QRect tick_bounds(const TickPlace& place) {
  constexpr double w = ScanTicks::TICK_WIDTH;
  constexpr double h = ScanTicks::TICK_LENGTH;
  QTransform turn;
  turn.translate(place.left + w / 2, place.top + h / 2);
  turn.rotate(place.angle);
  // Uses the same transform as paint_tick. The box is rounded outward to whole pixels and grown by
  // one, so that repainting this rectangle covers the smoothed edge too.
  return turn.mapRect(QRectF(-w / 2, -h / 2, w, h)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// For example 4 s gives 46.5, 8 s gives 93 and 11 s gives 93 + 6 * (1 - 1/e), about 96.8. The
// curve does not pass 99, so time alone leaves the last tick unlit.
double time_percent(double seconds) {
  if (seconds < ScanTicks::ESTIMATED_DURATION) {
    return seconds / ScanTicks::ESTIMATED_DURATION * 93;
  }
  return 93 + 6 * (1 - std::exp(-(seconds - ScanTicks::ESTIMATED_DURATION) / 3));
}

TickPlace tick_place(int index, double stack_center) {
  const double angle = index * 360.0 / ScanTicks::TICK_COUNT;
  // Cosine and sine start at three o'clock, hence the 90 degrees taken off. With a centre of 130,
  // index 0 lands at left 127.5 and top 9.5, and index 25 at the right with an angle of 90.
  const double radians = (angle - 90) * std::numbers::pi / 180;
  const double x = ScanTicks::TICK_RADIUS * std::cos(radians);
  const double y = ScanTicks::TICK_RADIUS * std::sin(radians);
  return {.left = stack_center + x - ScanTicks::TICK_WIDTH / 2,
          .top = stack_center + y - ScanTicks::TICK_LENGTH / 2,
          .angle = angle};
}

std::string AnimationState::target_category() const {
  std::lock_guard guard(texts_lock_);
  return target_category_;
}

std::string AnimationState::target_status() const {
  std::lock_guard guard(texts_lock_);
  return target_status_;
}

// Both texts change under one lock, and the getters return copies, so the frame loop writes its
// labels without holding the lock.
void AnimationState::set_targets(std::string category, std::string status) {
  std::lock_guard guard(texts_lock_);
  target_category_ = std::move(category);
  target_status_ = std::move(status);
}

// The colour table is held by reference and lit_color_ is a view, so the table must outlive the
// widget. Positions and bounds are worked out once here, as the ring never changes size.
ScanTicks::ScanTicks(const utils::ColorTable& colors, std::shared_ptr<spdlog::logger> logger,
                     double stack_center, std::function<double()> now_seconds, QWidget* parent)
    : QWidget(parent),
      colors_(colors),
      logger_(std::move(logger)),
      stack_center_(stack_center),
      now_seconds_(now_seconds ? std::move(now_seconds) : steady_seconds),
      lit_color_(colors.success),
      timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("scan_ticks"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const int side = static_cast<int>(std::lround(2 * stack_center));
  setFixedSize(side, side);
  for (int i = 0; i < TICK_COUNT; ++i) {
    const auto at = static_cast<std::size_t>(i);
    places_[at] = tick_place(i, stack_center_);
    bounds_[at] = tick_bounds(places_[at]);
  }
  timer_->setInterval(FRAME_MS);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_, &QTimer::timeout, this, [this] {
    // Ending a loop raises generation_, so a timeout that still arrives afterwards finds a
    // mismatch and is ignored.
    if (loop_generation_ == generation_) _frame();
  });
}

double ScanTicks::now() const { return now_seconds_(); }

int ScanTicks::lit_count() const {
  return static_cast<int>(std::count(lit_.begin(), lit_.end(), true));
}

bool ScanTicks::loop_running() const { return timer_->isActive(); }

void ScanTicks::set_lit(int index, bool lit) {
  auto& slot = lit_[static_cast<std::size_t>(index)];
  // An unchanged tick keeps its old time; stamping it again would restart its fade on every call.
  if (slot == lit) return;
  slot = lit;
  last_change_ms_ = now() * 1000;
  changed_ms_[static_cast<std::size_t>(index)] = last_change_ms_;
}

// The overload hides QWidget::update, which is why repaints in this class name the base
// explicitly. It schedules no repaint itself.
void ScanTicks::update(double percent) {
  const int count = std::clamp(static_cast<int>(percent / 100 * TICK_COUNT), 0, TICK_COUNT);
  for (int i = 0; i < TICK_COUNT; ++i) set_lit(i, i < count);
  state_.current_lit = count;
}

void ScanTicks::set_color(std::string_view color) {
  const Gradient chosen = gradient_of(color, colors_);
  // Stores the table's own colour rather than the caller's view, whose text may not live as long
  // as this widget. Ticks that are already lit get no new change time, so the caller has to ask
  // for a repaint to show a new colour.
  lit_color_ = chosen.inner == kWarning.inner ? colors_.warning
               : chosen.inner == kError.inner ? colors_.error
                                              : colors_.success;
  for (int i = 0; i < TICK_COUNT; ++i) set_lit(i, true);
}

void ScanTicks::set_scan_progress(int percent, const std::string& category,
                                  const std::string& status) {
  // A report of 100 is held at 99.
  const int shown = percent >= 100 ? 99 : percent;
  int target = state_.target_percent.load();
  // A failed exchange reloads target, so the comparison is repeated against the newest value and a
  // late lower report cannot win. A report equal to the current target is dropped together with
  // its texts.
  do {
    if (shown <= target) return;
  } while (!state_.target_percent.compare_exchange_weak(target, shown));
  state_.set_targets(category, status.empty() ? "Analyzing " + category + "..." : status);
}

void ScanTicks::reset() {
  end_loop();
  state_.current_lit = 0;
  state_.animation_running = false;
  state_.complete_circle_and_stop = false;
  state_.update_target = nullptr;
  state_.target_percent = 0;
  state_.displayed_percent = 0;
  state_.set_targets({}, {});
  state_.scan_text_widgets = {};
  lit_color_ = colors_.success;
  for (int i = 0; i < TICK_COUNT; ++i) set_lit(i, false);
}

void ScanTicks::end_loop() {
  ++generation_;
  timer_->stop();
}

// Does not set animation_running itself: the caller must do so first, or the first frame ends the
// loop. The counter starts at 0 whatever is lit, so the ring should have been reset before.
void ScanTicks::animate_loop() {
  end_loop();
  loop_generation_ = generation_;
  loop_start_ = now();
  lit_counter_ = 0;
  completion_frames_ = 0;
  frames_ = 0;
  timer_->start();
}

void ScanTicks::_frame() {
  if (!state_.animation_running) {
    end_loop();
    return;
  }
  ++frames_;
  const bool completing = state_.complete_circle_and_stop;
  int c = lit_counter_;
  if (completing) {
    // Three ticks a frame fill an empty ring in 34 frames, about 0.55 s at 16 ms each; the minimum
    // keeps the last step from running past tick 99.
    const int k = std::min(kCompletionStep, TICK_COUNT - c);
    for (int i = c; i < c + k; ++i) set_lit(i, true);
    c += k;
  } else {
    const int target = static_cast<int>(time_percent(now() - loop_start_));
    // At most two ticks a frame, so the ring catches up smoothly after a stall, and never a
    // negative step, so it does not run backwards.
    const int k = std::clamp(target - c, 0, kTimeStep);
    for (int i = c; i < c + k; ++i) set_lit(i, true);
    c += k;
  }
  lit_counter_ = c;
  state_.current_lit = c;

  const ScanTextWidgets& texts = state_.scan_text_widgets;
  if (texts.button_text) {
    int shown = state_.displayed_percent;
    if (c > shown) {
      // The number eases towards the ring. From 40 with 49 ticks lit it moves by 3 to 43, or by 4
      // to 44 while completing; the minimum below keeps it from overtaking the ring.
      const int step = completing ? std::max(3, (c - shown) / 2) : std::max(1, (c - shown) / 3);
      shown = std::min(c, shown + step);
      state_.displayed_percent = shown;
      texts.button_text->setText(QStringLiteral("%1%").arg(shown));
    }
    const std::string category = state_.target_category();
    if (!category.empty()) {
      if (texts.button_subtext) texts.button_subtext->setText(to_qstring(category));
      if (texts.status_text) texts.status_text->setText(to_qstring(state_.target_status()));
    }
  }
  // Only the ticks that change or fade are painted again; a frame without any paints nothing.
  const double now_ms = now() * 1000;
  // The window is one frame longer than the fade, so that a last repaint can show the final
  // opacity.
  if (now_ms - last_change_ms_ < kFadeMs + FRAME_MS) {
    QWidget::update(fading_region(now_ms));
    if (state_.update_target && state_.update_target != this) state_.update_target->update();
  }

  if (completing && c >= TICK_COUNT) {
    // The frame limit matters when the percent label is gone: displayed_percent then stops rising
    // and would keep the loop alive. Clearing the running flag is what lets the waiting worker go
    // on.
    if (state_.displayed_percent >= 99 || completion_frames_ >= kMaxCompletionFrames) {
      state_.animation_running = false;
      end_loop();
      return;
    }
    ++completion_frames_;
  }
}

double ScanTicks::tick_opacity(int index, double now_ms) const {
  const auto i = static_cast<std::size_t>(index);
  const double progress = std::clamp((now_ms - changed_ms_[i]) / kFadeMs, 0.0, 1.0);
  // Eases out: halfway through, at 40 ms, a tick being lit is already at 0.75 and one going dark
  // is at 0.25.
  const double eased = 1 - (1 - progress) * (1 - progress);
  return lit_[i] ? eased : 1 - eased;
}

QRegion ScanTicks::fading_region(double now_ms) const {
  QRegion region;
  for (int i = 0; i < TICK_COUNT; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (now_ms - changed_ms_[at] < kFadeMs + FRAME_MS) region += bounds_[at];
  }
  return region;
}

bool ScanTicks::stale(const QPixmap& image) const {
  // True before the first painting and after a move to a screen with another pixel ratio, where
  // the old image would be scaled.
  return image.isNull() || image.devicePixelRatio() != devicePixelRatioF();
}

const QPixmap& ScanTicks::dim_ring() {
  if (!stale(dim_ring_)) return dim_ring_;
  const qreal ratio = devicePixelRatioF();
  // The image has physical pixels, for example 390 a side for a ring of 260 at a ratio of 1.5;
  // setting the ratio lets the painter keep using the ring's coordinates.
  dim_ring_ = QPixmap(size() * ratio);
  dim_ring_.setDevicePixelRatio(ratio);
  dim_ring_.fill(Qt::transparent);
  QPainter painter(&dim_ring_);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const TickPlace& place : places_) paint_tick(painter, place, kDim, 1);
  return dim_ring_;
}

const QPixmap& ScanTicks::lit_tick(int look, int index) {
  const auto at = static_cast<std::size_t>(index);
  QPixmap& image = lit_ticks_[static_cast<std::size_t>(look)][at];
  if (!stale(image)) return image;
  const qreal ratio = devicePixelRatioF();
  image = QPixmap(bounds_[at].size() * ratio);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Shifts the ring's coordinates so that this tick falls inside its own small image. It is
  // painted fully opaque, as paintEvent applies the fade.
  painter.translate(-bounds_[at].topLeft());
  paint_tick(painter, places_[at], kLitLooks[static_cast<std::size_t>(look)], 1);
  return image;
}

// Every image is cached: the dim ring once, each lit tick once per look, so a frame draws the
// ring's part in the changed region and the lit ticks there at their opacity.
void ScanTicks::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawPixmap(0, 0, dim_ring());  // the painter is clipped to the changed region
  const int look = look_of(gradient_of(lit_color_, colors_));
  const double now_ms = now() * 1000;
  bool fading = false;
  for (int i = 0; i < TICK_COUNT; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (!area.intersects(bounds_[at])) continue;
    const double shown = tick_opacity(i, now_ms);
    if (shown <= 0) continue;
    // Holds for ticks going dark as well, since those at zero opacity were skipped above.
    fading = fading || shown < 1;
    painter.setOpacity(shown);
    painter.drawPixmap(bounds_[at].topLeft(), lit_tick(look, i));
  }
  // Fades that outlast the loop finish on their own frames.
  if (fading && !timer_->isActive()) {
    QTimer::singleShot(FRAME_MS, this, [this] { QWidget::update(fading_region(now() * 1000)); });
  }
}

}  // namespace views

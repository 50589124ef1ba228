#include "views/toggle_switch.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace views {
namespace {

constexpr int kTrackWidth = 46;
constexpr int kTrackHeight = 26;
constexpr int kThumbInset = 3;
const QColor kTrackOff(0x55, 0x55, 0x70);
const QColor kThumbOn(0xff, 0xff, 0xff);
const QColor kThumbOff(0xd0, 0xd0, 0xdc);

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent), active_color_(0, 255, 136) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::set_scale(double scale) {
  scale_ = scale;
  updateGeometry();
  update();
}

void ToggleSwitch::set_active_color(const QColor& color) {
  active_color_ = color;
  update();
}

QSize ToggleSwitch::sizeHint() const {
  return {static_cast<int>(std::lround(kTrackWidth * scale_)),
          static_cast<int>(std::lround(kTrackHeight * scale_))};
}

bool ToggleSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF track_size = sizeHint();
  const QRectF track(
      QPointF((width() - track_size.width()) / 2.0, (height() - track_size.height()) / 2.0),
      track_size);
  if (!isEnabled()) painter.setOpacity(0.4);
  QPainterPath path;
  path.addRoundedRect(track, track.height() / 2, track.height() / 2);
  painter.fillPath(path, isChecked() ? active_color_ : kTrackOff);
  const qreal inset = kThumbInset * scale_;
  const qreal diameter = track.height() - 2 * inset;
  const qreal x = isChecked() ? track.right() - inset - diameter : track.left() + inset;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? kThumbOn : kThumbOff);
  painter.drawEllipse(QRectF(x, track.top() + inset, diameter, diameter));
}

}  // namespace views

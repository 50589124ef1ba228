#pragma once

#include <QAbstractButton>
#include <QColor>

namespace views {

// An on/off switch: a checkable button drawn as a rounded track with a round thumb. Only a
// click of the user (or QAbstractButton::click) emits `clicked`; setChecked from code does not,
// so handlers connected to `clicked` never run for a value set by code.
class ToggleSwitch final : public QAbstractButton {
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);

  // 1.0 is the full size; the plain rows use 0.8.
  void set_scale(double scale);
  [[nodiscard]] double scale() const noexcept { return scale_; }
  // The track's fill while on.
  void set_active_color(const QColor& color);
  [[nodiscard]] QColor active_color() const { return active_color_; }

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  [[nodiscard]] bool hitButton(const QPoint& pos) const override;

 private:
  double scale_ = 1.0;
  QColor active_color_;
};

}  // namespace views

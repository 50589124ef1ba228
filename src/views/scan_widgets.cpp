#include "views/scan_widgets.h"

#include <algorithm>
#include <array>
#include <string>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "views/ui_helpers.h"

namespace views {

QLabel* styled_label(const QString& text, const TextStyle& style) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(style.size);
  font.setWeight(static_cast<QFont::Weight>(style.weight));
  font.setItalic(style.italic);
  label->setFont(font);
  set_label_color(label, style.color);
  return label;
}

void set_label_color(QLabel* label, std::string_view color) {
  label->setStyleSheet(
      QStringLiteral("color: %1; background: transparent; border: none;").arg(css_color(color)));
}

std::string alpha_color(std::string_view color, std::string_view alpha) {
  return std::string(color.substr(0, 7)) + std::string(alpha);
}

void restyle_box(QFrame* box, const BoxStyle& style) {
  const QString fill = style.fill.empty() ? QStringLiteral("transparent") : css_color(style.fill);
  QString border = QStringLiteral("border: none;");
  if (!style.border_color.empty()) {
    border = QStringLiteral("%1: %2px solid %3;")
                 .arg(style.bottom_border_only ? QStringLiteral("border-bottom")
                                               : QStringLiteral("border"))
                 .arg(style.border_width)
                 .arg(css_color(style.border_color));
    if (style.bottom_border_only) border.prepend(QStringLiteral("border: none; "));
  }
  box->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px; %4 }")
                         .arg(box->objectName(), fill)
                         .arg(style.radius)
                         .arg(border));
  box->setContentsMargins(style.padding);
}

QFrame* styled_box(const QString& name, const BoxStyle& style) {
  auto* box = new QFrame;
  box->setObjectName(name);
  restyle_box(box, style);
  return box;
}

void retire(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

QHBoxLayout* bare_row(int spacing, QWidget* parent) {
  auto* row = new QHBoxLayout(parent);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

QVBoxLayout* bare_column(int spacing, QWidget* parent) {
  auto* column = new QVBoxLayout(parent);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QLabel* tinted_chip(const QString& text, std::string_view color, int size, int weight) {
  QLabel* chip = styled_label(text, {.size = size, .color = color, .weight = weight});
  chip->setStyleSheet(
      QStringLiteral("color: %1; background-color: %2; border-radius: 4px; padding: 2px 8px;")
          .arg(css_color(color), css_color(alpha_color(color, "1A"))));
  chip->setAlignment(Qt::AlignCenter);
  return chip;
}

TickBox::TickBox(std::string_view active, std::string_view mark, QWidget* parent)
    : QCheckBox(parent), mark_(to_qcolor(mark)) {
  setStyleSheet(
      QStringLiteral("QCheckBox::indicator { width: 18px; height: 18px; border-radius: 3px; "
                     "border: 2px solid %1; background: transparent; }"
                     "QCheckBox::indicator:checked { background-color: %1; image: none; }")
          .arg(css_color(active)));
}

void TickBox::paintEvent(QPaintEvent* event) {
  QCheckBox::paintEvent(event);
  if (!isChecked()) return;
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRectF box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  const auto at = [&box](double x, double y) {
    return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
  };
  const std::array<QPointF, 3> mark = {at(0.24, 0.52), at(0.43, 0.71), at(0.77, 0.31)};
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(mark_, std::max(2.0, box.width() / 8));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.drawPolyline(mark.data(), static_cast<int>(mark.size()));
}

}  // namespace views

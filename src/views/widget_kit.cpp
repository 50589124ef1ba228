/*
 * Makes the labels, cards, layouts and checkboxes that dialogs are put together from, with colours
 * looked up by key in a colour table. Text and icon labels get theirs through set_color(), and
 * css() turns a key into style sheet text for all of them. Nothing made here has a parent yet, so
 * the caller must place each item in a layout or widget that takes it over. Colours are written
 * into the style sheets when an item is made and don't follow later changes to the table.
 */
#include "views/widget_kit.h"

#include <algorithm>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "views/icons.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

// A style sheet fills the ticked box but draws no mark in it: this box draws its own.
class TickBox final : public QCheckBox {
 public:
  TickBox(const QString& text, const QColor& mark) : QCheckBox(text), mark_(mark) {}

 protected:
  // Lets the style sheet paint the box first, then lays the mark over it; the other way round the
  // fill would cover the mark.
  void paintEvent(QPaintEvent* event) override {
    QCheckBox::paintEvent(event);
    if (!isChecked()) return;
    QStyleOptionButton option;
    initStyleOption(&option);
    // Asks the style where the indicator is, so the mark follows the size set in the style sheet.
    const QRectF box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainterPath mark;
    // The points are fractions of the box. In one of 20 by 20 pixels they fall at (4.4, 10.4),
    // (8.4, 14.4) and (15.6, 6).
    mark.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the box's width, but at least 2 pixels: 24 gives 3, 12 gives 2.
    painter.setPen(
        QPen(mark_, std::max(2.0, box.width() / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(mark);
  }

 private:
  QColor mark_;
};

}  // namespace

// An unknown key gives the text_muted colour instead of failing.
QString css(const utils::ColorTable& colors, std::string_view key) {
  return css_color(colors.find(key).value_or(colors.text_muted));
}

// Replaces the label's whole style sheet, so any other rules set on it are lost.
void set_color(QLabel* label, const utils::ColorTable& colors, std::string_view key) {
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colors, key)));
}

QLabel* make_text(const QString& text, int pixel_size, const utils::ColorTable& colors,
                  std::string_view color, bool bold, bool italic) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  font.setItalic(italic);
  label->setFont(font);
  set_color(label, colors, color);
  return label;
}

QLabel* make_weighted_text(const QString& text, int pixel_size, int weight,
                           const utils::ColorTable& colors, std::string_view color) {
  QLabel* label = make_text(text, pixel_size, colors, color);
  // Starts from the font make_text() set, so the pixel size is kept and only the weight changes.
  QFont font = label->font();
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  return label;
}

QLabel* make_icon(std::string_view name, int pixel_size, const utils::ColorTable& colors,
                  std::string_view color) {
  QLabel* icon = make_icon_label(name, pixel_size);
  set_color(icon, colors, color);
  return icon;
}

QFrame* make_card(const QString& name, std::string_view fill, int radius,
                  const utils::ColorTable& colors, const QString& border) {
  auto* card = new QFrame;
  card->setObjectName(name);
  // The selector names this one frame, so the fill and border don't spread to frames inside it. A
  // border of "1px solid red" becomes "border: 1px solid red;", and an empty one adds no rule.
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px; %4 }")
                          .arg(name, css(colors, fill))
                          .arg(radius)
                          .arg(border.isEmpty()
                                   ? QString()
                                   : QStringLiteral("border: ") + border + QLatin1Char(';')));
  return card;
}

// Clears the margins the style would otherwise add, so nested rows line up; callers set their own
// where needed.
QHBoxLayout* row_layout(int spacing) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

QVBoxLayout* column_layout(int spacing) {
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QCheckBox* make_checkbox(const QString& text, int pixel_size, const utils::ColorTable& colors,
                         std::string_view text_color) {
  // The mark takes the dark background colour, to stand out on the accent fill of a ticked box.
  auto* box = new TickBox(text, to_qcolor(colors.bg_dark));
  QFont font = box->font();
  font.setPixelSize(pixel_size);
  box->setFont(font);
  box->setStyleSheet(
      QStringLiteral("QCheckBox { color: %1; background: transparent; spacing: 8px; }"
                     "QCheckBox::indicator { width: 16px; height: 16px; border-radius: 3px;"
                     " border: 2px solid %2; background: transparent; }"
                     "QCheckBox::indicator:checked { background: %3; border-color: %3;"
                     " image: none; }"
                     "QCheckBox::indicator:disabled { border-color: %4; }"
                     "QCheckBox::indicator:checked:disabled { background: %2; border-color: %2; }"
                     "QCheckBox::indicator:focus { border-color: %5; }")
          .arg(css(colors, text_color), css(colors, "text_muted"), css(colors, "accent"),
               css(colors, "border"), css(colors, "text_primary")));
  return box;
}

}  // namespace views

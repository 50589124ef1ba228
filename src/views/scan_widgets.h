#pragma once

#include <string_view>

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

#include "utils/colors.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace views {

// The small widget factories of the scan, results and benchmark screens. Colours are theme
// colours, "#RRGGBB" or "#RRGGBBAA".

struct TextStyle {
  int size = 14;
  std::string_view color;
  int weight = QFont::Normal;
  bool italic = false;
};

[[nodiscard]] QLabel* styled_label(const QString& text, const TextStyle& style);
void set_label_color(QLabel* label, std::string_view color);

// `color` with the alpha `alpha` ("1A") appended.
[[nodiscard]] std::string alpha_color(std::string_view color, std::string_view alpha);

struct BoxStyle {
  std::string_view fill;  // empty: transparent
  int radius = 0;
  QMargins padding;
  std::string_view border_color;  // empty: none
  int border_width = 1;
  bool bottom_border_only = false;
};

// A named frame painted by its style sheet, its rules bound to its own name.
[[nodiscard]] QFrame* styled_box(const QString& name, const BoxStyle& style);
void restyle_box(QFrame* box, const BoxStyle& style);

// Takes `widget` out of its parent at once (finders no longer see it) and deletes it from the
// event loop, so a handler of it that is running can end first.
void retire(QWidget* widget);

[[nodiscard]] QHBoxLayout* bare_row(int spacing, QWidget* parent = nullptr);
[[nodiscard]] QVBoxLayout* bare_column(int spacing, QWidget* parent = nullptr);

// A small chip: `text` in `color` on that colour at alpha 0x1A.
[[nodiscard]] QLabel* tinted_chip(const QString& text, std::string_view color, int size,
                                  int weight);

// An 18-pixel tick box outlined in `active`, filled with it when ticked and then carrying a
// check mark in `mark` (a style sheet draws a mark only from an image file).
class TickBox final : public QCheckBox {
 public:
  TickBox(std::string_view active, std::string_view mark, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor mark_;
};

}  // namespace views

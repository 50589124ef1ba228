#pragma once

#include <string_view>

#include <QString>

#include "utils/colors.h"

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace views {

// The small building blocks the screens lay themselves out with, coloured by COLORS keys.

// The style-sheet colour of a COLORS key; `text_muted` for an unknown key.
[[nodiscard]] QString css(const utils::ColorTable& colors, std::string_view key);
void set_color(QLabel* label, const utils::ColorTable& colors, std::string_view key);
[[nodiscard]] QLabel* make_text(const QString& text, int pixel_size,
                                const utils::ColorTable& colors, std::string_view color,
                                bool bold = false, bool italic = false);
// A label at a font weight (QFont::Weight) between normal and bold.
[[nodiscard]] QLabel* make_weighted_text(const QString& text, int pixel_size, int weight,
                                         const utils::ColorTable& colors, std::string_view color);
[[nodiscard]] QLabel* make_icon(std::string_view name, int pixel_size,
                                const utils::ColorTable& colors, std::string_view color);
// A frame named `name` on `fill` with rounded corners; `border` is a style-sheet border or
// empty.
[[nodiscard]] QFrame* make_card(const QString& name, std::string_view fill, int radius,
                                const utils::ColorTable& colors, const QString& border = {});
[[nodiscard]] QHBoxLayout* row_layout(int spacing);
[[nodiscard]] QVBoxLayout* column_layout(int spacing);
// A tick box whose ticked box is `accent` with a `bg_dark` tick; the label at `pixel_size` in
// `text_color`.
[[nodiscard]] QCheckBox* make_checkbox(const QString& text, int pixel_size,
                                       const utils::ColorTable& colors,
                                       std::string_view text_color);

}  // namespace views

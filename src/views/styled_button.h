#pragma once

#include <string_view>

#include <QString>

class QPushButton;

namespace views {

// The look of a filled push button; colours are hex strings of the theme.
struct ButtonStyle {
  std::string_view fill;
  std::string_view text;
  std::string_view border;  // empty: none
  int radius = 8;
  std::string_view padding = "10px 18px";
  int font_size = 14;
  int weight = 600;
};

// A push button with a caption and an icon (18 px, in `icon_color`) that never takes the
// keyboard focus: the focus navigation moves its own marks.
[[nodiscard]] QPushButton* make_styled_button(const QString& caption, std::string_view icon,
                                              std::string_view icon_color, const ButtonStyle& style,
                                              const QString& name);

}  // namespace views

#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QToolButton;

namespace views {

// A Material icon by its name, and its code point in the icon font bundled with the program.
struct IconName {
  std::string_view name;
  char32_t code_point;
};

// The icons the screens use.
[[nodiscard]] std::span<const IconName> icon_table();
[[nodiscard]] std::optional<char32_t> icon_code_point(std::string_view name);

// Registers the bundled icon font with the application once; false when it cannot be loaded, in
// which case icons show as empty boxes and nothing else changes.
bool load_icon_font();
[[nodiscard]] QFont icon_font(int pixel_size);
// The icon's glyph as text of the icon font; empty for an unknown name.
[[nodiscard]] QString icon_text(std::string_view name);

// A label that shows one icon at `pixel_size`; its colour comes from the style sheet.
[[nodiscard]] QLabel* make_icon_label(std::string_view name, int pixel_size);
// The icon drawn in `color`, for controls that take a QIcon.
[[nodiscard]] QIcon icon_image(std::string_view name, int pixel_size, const QColor& color);
// A flat button that shows one icon.
[[nodiscard]] QToolButton* make_icon_button(std::string_view name, int pixel_size);

}  // namespace views

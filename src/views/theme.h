#pragma once

#include <QString>
#include <QStringList>

#include "utils/colors.h"

class QApplication;
class QWidget;

namespace views {

// The one style sheet of the dark theme. Widgets take their look from their object name and
// from the dynamic properties it names ("selected"), never from style sheets of their own.
[[nodiscard]] QString app_style_sheet(const utils::ColorTable& colors);

// Font families that together cover the scripts of the 15 languages, best first; missing ones
// are passed over.
[[nodiscard]] QStringList ui_font_families();

// Gives the application the style sheet, the interface font and the icon font.
void apply_theme(QApplication& app, const utils::ColorTable& colors);

// Sets a dynamic property that the style sheet reads and has the widget take its new look.
void set_style_property(QWidget* widget, const char* name, bool value);

}  // namespace views

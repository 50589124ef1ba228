#pragma once

#include <QStringList>

namespace views {

// Registers the fonts built into the program (the icon font and the interface font) as Qt
// resources; safe to call more than once.
void init_font_resources();

// Registers the bundled interface font with the application once, for a system that lacks the
// platform's own; answers its families, empty when it cannot be loaded.
QStringList load_ui_fonts();

}  // namespace views

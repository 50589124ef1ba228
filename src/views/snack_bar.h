#pragma once

#include <chrono>

#include <QString>

#include "utils/colors.h"

class QWidget;

namespace views {

// A message along the bottom of `page`, over everything else, that goes by itself after
// `duration`; a click on it closes it sooner. Call it on the UI thread.
void show_snack_bar(QWidget* page, const QString& text, const utils::ColorTable& colors,
                    std::chrono::milliseconds duration);

}  // namespace views

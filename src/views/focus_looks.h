#pragma once

#include <QString>

#include "utils/colors.h"

class QWidget;

namespace views {

// The focus marks of the keyboard and controller navigation. A mark is drawn by adding rules to
// the control's own style sheet and taken away by handing back the sheet it had, so a control
// gets its built resting look back exactly; a control whose view restyled it meanwhile keeps
// the view's new look.
enum class FocusLook {
  row,             // a focusable row of a view's row lists
  button,          // any action button
  boost_activate,  // the Game Booster's two boost buttons
  boost_deactivate,
  password_frame,  // the gaming account's frames around the password fields
  auto_booster_card,
  aggressive_mode_row,
};

// The style-sheet declarations of a focus look.
[[nodiscard]] QString focus_look_rules(FocusLook look, const utils::ColorTable& colors);

void paint_focus_look(QWidget* control, FocusLook look, const utils::ColorTable& colors);
// Takes the focus mark off; a control without one is left alone.
void paint_resting_look(QWidget* control);
[[nodiscard]] bool has_focus_look(const QWidget* control);

}  // namespace views

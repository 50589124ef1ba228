/*
 * Shows keyboard focus by adding a marked rule to a control's style sheet, and takes it off again.
 * The sheet from before and the painted one are kept as dynamic properties on the control itself,
 * so no outside record is needed. Comparing the painted sheet with the current one tells whether
 * the look is still in place or other code has since replaced the sheet.
 */
#include "views/focus_looks.h"

#include <string>

#include <QVariant>
#include <QWidget>

#include "views/ui_helpers.h"

namespace views {
namespace {

// The selectors in mark_selector spell this name out, so the two must change together.
constexpr const char* kMarkProperty = "nav_focus";
constexpr const char* kRestingSheet = "nav_resting_sheet";
constexpr const char* kPaintedSheet = "nav_painted_sheet";

// Joins the texts, so "#112233" with "40" becomes "#11223340"; `color` must not carry alpha digits
// already.
QString with_alpha(std::string_view color, std::string_view alpha) {
  return css_color(std::string(color) + std::string(alpha));
}

// Matches the control alone (its children carry no mark) and outranks the rules of the sheet
// it is added to.
QString mark_selector(const QWidget* control) {
  const QString name = control->objectName();
  return name.isEmpty() ? QStringLiteral("*[nav_focus=\"true\"]")
                        : QStringLiteral("#%1[nav_focus=\"true\"]").arg(name);
}

}  // namespace

QString focus_look_rules(FocusLook look, const utils::ColorTable& colors) {
  const QString accent = css_color(colors.accent);
  switch (look) {
    case FocusLook::row:
      return QStringLiteral(
                 "border-left: 3px solid %1; border-top: 1px solid %1; border-right: 1px solid "
                 "%1; border-bottom: 1px solid %1; background-color: %2;")
          .arg(accent, css_color(colors.bg_selected));
    case FocusLook::button:
      return QStringLiteral("background-color: %1; color: %2; border: 3px solid %3;")
          .arg(with_alpha(colors.accent, "40"), css_color(colors.text_primary), accent);
    case FocusLook::boost_activate:
    case FocusLook::boost_deactivate: {
      const bool activate = look == FocusLook::boost_activate;
      return QStringLiteral(
                 "background-color: %1; color: %2; border: 4px solid #FFFFFF; border-radius: "
                 "12px; font-size: 20px; font-weight: bold;")
          .arg(activate ? accent : QStringLiteral("#ef4444"),
               css_color(activate ? colors.bg_dark : colors.text_primary));
    }
    case FocusLook::password_frame:
      return QStringLiteral("border: 3px solid %1; background-color: %2;")
          .arg(accent, css_color(colors.bg_selected));
    case FocusLook::auto_booster_card:
      return QStringLiteral("border: 3px solid %1;").arg(accent);
    case FocusLook::aggressive_mode_row:
      return QStringLiteral("border: 2px solid %1; background-color: %2;")
          .arg(css_color(colors.warning), css_color(colors.bg_selected));
  }
  return {};
}

bool has_focus_look(const QWidget* control) {
  // Without the isValid test, a control that was never painted and has no sheet would compare
  // empty with empty and count as painted.
  return control && control->property(kPaintedSheet).isValid() &&
         control->property(kPaintedSheet).toString() == control->styleSheet();
}

void paint_focus_look(QWidget* control, FocusLook look, const utils::ColorTable& colors) {
  if (!control) return;
  // Starting from the saved sheet keeps a second look from piling up on the first.
  const QString resting =
      has_focus_look(control) ? control->property(kRestingSheet).toString() : control->styleSheet();
  // One arg call fills all three places in a single pass, so a "%1" inside the resting sheet is
  // left alone.
  const QString painted = QStringLiteral("%1\n%2 { %3 }")
                              .arg(resting, mark_selector(control), focus_look_rules(look, colors));
  if (has_focus_look(control) && control->styleSheet() == painted) return;
  // The mark is set before the sheet, because Qt matches property selectors when a sheet is
  // applied, not when a property changes.
  control->setProperty(kMarkProperty, true);
  control->setProperty(kRestingSheet, resting);
  control->setProperty(kPaintedSheet, painted);
  control->setStyleSheet(painted);
}

void paint_resting_look(QWidget* control) {
  if (!control || !control->property(kPaintedSheet).isValid()) return;
  // Read before the properties are cleared, as the check depends on them. If other code has set a
  // new sheet meanwhile, that sheet stays.
  const bool ours = has_focus_look(control);
  const QString resting = control->property(kRestingSheet).toString();
  // Setting an invalid QVariant removes a dynamic property.
  control->setProperty(kMarkProperty, QVariant());
  control->setProperty(kRestingSheet, QVariant());
  control->setProperty(kPaintedSheet, QVariant());
  if (ours) control->setStyleSheet(resting);
}

}  // namespace views

#include "views/styled_button.h"

#include <QPushButton>

#include "views/icons.h"
#include "views/ui_helpers.h"

namespace views {

namespace {
constexpr int kIconSize = 18;
}  // namespace

QPushButton* make_styled_button(const QString& caption, std::string_view icon,
                                std::string_view icon_color, const ButtonStyle& style,
                                const QString& name) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  button->setIcon(icon_image(icon, kIconSize, to_qcolor(icon_color)));
  button->setIconSize(QSize(kIconSize, kIconSize));
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  const QString border = style.border.empty()
                             ? QStringLiteral("none")
                             : QStringLiteral("1px solid %1").arg(css_color(style.border));
  button->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2; border: %3; "
                     "border-radius: %4px; padding: %5; font-size: %6px; font-weight: %7; }")
          .arg(css_color(style.fill), css_color(style.text), border)
          .arg(style.radius)
          .arg(QString::fromLatin1(style.padding.data(),
                                   static_cast<qsizetype>(style.padding.size())))
          .arg(style.font_size)
          .arg(style.weight));
  return button;
}

}  // namespace views

#include "views/theme.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QWidget>

#include "views/fonts.h"
#include "views/icons.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

constexpr int kBaseFontPixels = 13;

// %1 bg_dark, %2 bg_primary, %3 bg_card, %4 bg_hover, %5 bg_selected, %6 accent, %7 warning,
// %8 text_primary, %9 text_secondary, %10 text_muted, %11 border, %12 accent_dim.
constexpr const char* kStyleSheet = R"(
QWidget#page, QWidget#content_panel { background-color: %1; }
QWidget#sidebar, QWidget#logo_area, QWidget#menu_panel, QWidget#menu_entries,
QWidget#header, QWidget#footer { background-color: %2; }
QFrame#divider { background-color: %11; border: none; }
QScrollArea#menu_scroll { background: transparent; border: none; }
QLabel#menu_header { color: %10; font-size: 13px; font-weight: bold; }
QFrame#menu_item {
  background-color: %3; border: none;
  border-top-right-radius: 8px; border-bottom-right-radius: 8px;
}
QFrame#menu_item[selected="true"] { background-color: %5; border-left: 3px solid %6; }
QLabel#menu_icon { color: %9; }
QLabel#menu_icon[selected="true"] { color: %6; }
QLabel#menu_title { color: %8; font-size: 17px; font-weight: 500; }
QLabel#menu_desc { color: %10; font-size: 13px; }
QPushButton#settings_button { background: transparent; border: none; text-align: left; }
QLabel#settings_icon, QLabel#settings_text { color: %10; }
QLabel#settings_text { font-size: 13px; }
QPushButton#settings_button:hover QLabel { color: %9; }
QFrame#shadow_badge { background-color: %7; border-radius: 3px; }
QLabel#shadow_badge_icon, QLabel#shadow_badge_text { color: #1a1a2e; }
QLabel#shadow_badge_text { font-size: 11px; font-weight: bold; }
QLabel#stat_text { color: %9; font-size: 12px; }
QToolButton#window_button { color: %9; background: transparent; border: none; padding: 8px; }
QToolButton#window_button:hover { background-color: %4; }
QToolButton#window_button[role="close"]:hover { background-color: #e81123; color: %8; }
QLabel#footer_text { color: %10; font-size: 13px; }
QFrame#update_banner { background-color: #1a2a1a; border: none; border-bottom: 1px solid %12; }
QLabel#update_icon, QLabel#update_download_icon, QLabel#update_download_text { color: %6; }
QLabel#update_text { color: %8; font-size: 13px; }
QLabel#update_download_text { font-size: 14px; font-weight: 500; }
QPushButton#update_download { background: transparent; border: none; border-radius: 6px; }
QPushButton#update_download:hover, QPushButton#update_download:focus { background-color: %4; }
QToolButton#update_dismiss { color: %10; background: transparent; border: none; padding: 4px; }
QToolButton#update_dismiss:hover { background-color: %4; }
QToolTip { color: %8; background-color: %3; border: 1px solid %11; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background-color: %11; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)";

}  // namespace

QString app_style_sheet(const utils::ColorTable& colors) {
  return QString::fromLatin1(kStyleSheet)
      .arg(css_color(colors.bg_dark), css_color(colors.bg_primary), css_color(colors.bg_card),
           css_color(colors.bg_hover), css_color(colors.bg_selected), css_color(colors.accent),
           css_color(colors.warning), css_color(colors.text_primary),
           css_color(colors.text_secondary))
      .arg(css_color(colors.text_muted), css_color(colors.border), css_color(colors.accent_dim));
}

QStringList ui_font_families() {
  // Windows' interface font first, then the bundled one; the rest fill in the scripts they lack
  // on Windows (Microsoft's CJK faces) and on Linux (Noto's).
  return {QStringLiteral("Segoe UI"),          QStringLiteral("Noto Sans"),
          QStringLiteral("DejaVu Sans"),       QStringLiteral("Microsoft YaHei UI"),
          QStringLiteral("Yu Gothic UI"),      QStringLiteral("Malgun Gothic"),
          QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("Noto Sans CJK JP"),
          QStringLiteral("Noto Sans CJK KR"),  QStringLiteral("Noto Sans Arabic"),
          QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Droid Sans Fallback")};
}

void apply_theme(QApplication& app, const utils::ColorTable& colors) {
  load_icon_font();
  load_ui_fonts();
  QFont font = QApplication::font();
  font.setFamilies(ui_font_families());
  font.setPixelSize(kBaseFontPixels);
  QApplication::setFont(font);
  app.setStyleSheet(app_style_sheet(colors));
}

void set_style_property(QWidget* widget, const char* name, bool value) {
  if (!widget || widget->property(name).toBool() == value) return;
  widget->setProperty(name, value);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace views

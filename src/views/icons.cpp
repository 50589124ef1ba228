#include "views/icons.h"

#include <algorithm>
#include <array>

#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "views/fonts.h"

namespace views {
namespace {

constexpr const char* kIconFontFile = ":/fonts/MaterialIcons-Regular.ttf";

// Sorted by name.
constexpr auto kIcons = std::to_array<IconName>({
    {"add", 0xe145},
    {"arrow_back", 0xe5c4},
    {"arrow_drop_down", 0xe5c5},
    {"arrow_forward", 0xe5c8},
    {"assessment", 0xe85c},
    {"auto_awesome", 0xe65f},
    {"auto_delete", 0xea4c},
    {"auto_fix_high", 0xe663},
    {"backspace", 0xe14a},
    {"bar_chart", 0xe26b},
    {"block", 0xe14b},
    {"bolt", 0xea0b},
    {"build", 0xe869},
    {"cached", 0xe86a},
    {"cancel", 0xe5c9},
    {"check", 0xe5ca},
    {"check_circle", 0xe86c},
    {"check_circle_outline", 0xe92d},
    {"chevron_right", 0xe5cc},
    {"cleaning_services", 0xf0ff},
    {"close", 0xe5cd},
    {"computer", 0xe30a},
    {"crop_square", 0xe3c6},
    {"delete", 0xe872},
    {"delete_outline", 0xe92e},
    {"delete_sweep", 0xe16c},
    {"description", 0xe873},
    {"download", 0xf090},
    {"error", 0xe000},
    {"error_outline", 0xe001},
    {"filter_none", 0xe3e0},
    {"flash_on", 0xe3e7},
    {"gamepad", 0xe30f},
    {"gavel", 0xe90e},
    {"healing", 0xe3f3},
    {"health_and_safety", 0xe1d5},
    {"history", 0xe889},
    {"info", 0xe88e},
    {"info_outline", 0xe88f},
    {"keyboard", 0xe312},
    {"keyboard_return", 0xe31b},
    {"language", 0xe894},
    {"launch", 0xe895},
    {"layers_clear", 0xe53c},
    {"lock", 0xe897},
    {"memory", 0xe322},
    {"miscellaneous_services", 0xf10c},
    {"open_in_new", 0xe89e},
    {"people_outline", 0xe7fc},
    {"person_add", 0xe7fe},
    {"play_arrow", 0xe037},
    {"play_circle", 0xe038},
    {"privacy_tip", 0xf0dc},
    {"push_pin", 0xf10d},
    {"query_stats", 0xe4fc},
    {"refresh", 0xe5d5},
    {"remove", 0xe15b},
    {"restart_alt", 0xf053},
    {"restore", 0xe8b3},
    {"rocket_launch", 0xeb9b},
    {"search", 0xe8b6},
    {"settings", 0xe8b8},
    {"settings_applications", 0xe8b9},
    {"settings_ethernet", 0xe8be},
    {"shield", 0xe9e0},
    {"smart_toy", 0xf06c},
    {"speed", 0xe9e4},
    {"sports_esports", 0xea28},
    {"stop", 0xe047},
    {"storage", 0xe1db},
    {"swap_horiz", 0xe8d4},
    {"sync", 0xe627},
    {"system_update", 0xe62a},
    {"timer", 0xe425},
    {"toggle_off", 0xe9f5},
    {"toggle_on", 0xe9f6},
    {"verified_user", 0xe8e8},
    {"videogame_asset", 0xe338},
    {"visibility", 0xe8f4},
    {"visibility_off", 0xe8f5},
    {"warning", 0xe002},
    {"warning_amber", 0xf083},
    {"wifi", 0xe63e},
    {"workspace_premium", 0xe7af},
});

struct LoadedFont {
  bool loaded = false;
  QString family;
};

const LoadedFont& loaded_font() {
  static const LoadedFont font = [] {
    init_font_resources();
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kIconFontFile));
    const QStringList families =
        id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? LoadedFont{} : LoadedFont{true, families.front()};
  }();
  return font;
}

}  // namespace

std::span<const IconName> icon_table() { return kIcons; }

std::optional<char32_t> icon_code_point(std::string_view name) {
  const auto it =
      std::lower_bound(kIcons.begin(), kIcons.end(), name,
                       [](const IconName& icon, std::string_view key) { return icon.name < key; });
  if (it == kIcons.end() || it->name != name) return std::nullopt;
  return it->code_point;
}

bool load_icon_font() { return loaded_font().loaded; }

QFont icon_font(int pixel_size) {
  QFont font(loaded_font().family);
  font.setPixelSize(pixel_size);
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

QString icon_text(std::string_view name) {
  const auto code = icon_code_point(name);
  if (!code) return {};
  const char32_t point = *code;
  return QString::fromUcs4(&point, 1);
}

QLabel* make_icon_label(std::string_view name, int pixel_size) {
  auto* label = new QLabel(icon_text(name));
  label->setFont(icon_font(pixel_size));
  label->setProperty("icon_name", QString::fromLatin1(name.data(), name.size()));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QIcon icon_image(std::string_view name, int pixel_size, const QColor& color) {
  constexpr qreal kScale = 2.0;  // sharp on high-density screens
  QPixmap pixmap(static_cast<int>(pixel_size * kScale), static_cast<int>(pixel_size * kScale));
  pixmap.setDevicePixelRatio(kScale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(icon_font(pixel_size));
  painter.setPen(color);
  painter.drawText(QRectF(0, 0, pixel_size, pixel_size), Qt::AlignCenter, icon_text(name));
  painter.end();
  return QIcon(pixmap);
}

QToolButton* make_icon_button(std::string_view name, int pixel_size) {
  auto* button = new QToolButton;
  button->setText(icon_text(name));
  button->setFont(icon_font(pixel_size));
  button->setProperty("icon_name", QString::fromLatin1(name.data(), name.size()));
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoRaise(true);
  return button;
}

}  // namespace views

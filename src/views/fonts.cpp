/*
 * Registers the built-in font resources and loads the interface fonts from them, each once per
 * process through a function-local static; the resources must come first, because the ":/" paths
 * cannot be opened before that.
 */
#include "views/fonts.h"

#include <array>

#include <QFontDatabase>

// The resource's initialiser lives outside any namespace.
static void init_fonts_qrc() { Q_INIT_RESOURCE(fonts); }

namespace views {
namespace {

constexpr std::array kUiFontFiles = {":/fonts/ui/NotoSans-Regular.ttf",
                                     ":/fonts/ui/NotoSans-Bold.ttf"};

}  // namespace

void init_font_resources() {
  static const bool done = [] {
    init_fonts_qrc();
    return true;
  }();
  (void)done;
}

QStringList load_ui_fonts() {
  static const QStringList families = [] {
    init_font_resources();
    QStringList loaded;
    for (const char* file : kUiFontFiles) {
      const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
      // A negative id means the file failed to load; the other one is still tried.
      if (id < 0) continue;
      for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        if (!loaded.contains(family)) loaded.push_back(family);
      }
    }
    return loaded;
  }();
  return families;
}

}  // namespace views

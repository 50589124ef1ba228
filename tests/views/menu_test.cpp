#include "views/menu.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <QFontInfo>
#include <QLabel>
#include <QRawFont>
#include <QTest>

#include "qt_test_app.h"
#include "translations/translations.h"
#include "utils/logging.h"
#include "views/fonts.h"
#include "views/icons.h"
#include "views/theme.h"
#include "views/ui_helpers.h"

namespace {

QList<QLabel*> labels_named(QWidget* entry, const char* name) {
  return entry->findChildren<QLabel*>(QString::fromLatin1(name));
}

QString title_of(QFrame* entry) { return labels_named(entry, "menu_title").front()->text(); }
QString desc_of(QFrame* entry) { return labels_named(entry, "menu_desc").front()->text(); }
bool selected(QFrame* entry) { return entry->property("selected").toBool(); }

class SidebarTest : public test_support::QtTest {
 protected:
  views::Sidebar sidebar_{
      {}, translations::get_text, "es", [this](int i) { clicks_.push_back(i); }};
  std::vector<int> clicks_;
  utils::AppState state_;
};

TEST_F(SidebarTest, EntriesCarryTheirIconsAndTextsInTheStartLanguage) {
  auto& entries = sidebar_.menu_containers();
  ASSERT_EQ(entries.size(), 8u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = views::kMenuEntries[i];
    EXPECT_EQ(title_of(entries[i]).toStdString(), translations::get_text(entry.title_key, "es"));
    EXPECT_EQ(desc_of(entries[i]).toStdString(), translations::get_text(entry.desc_key, "es"));
    EXPECT_EQ(labels_named(entries[i], "menu_icon").front()->text(), views::icon_text(entry.icon))
        << entry.icon;
    EXPECT_EQ(selected(entries[i]), i == 0);
  }
  EXPECT_EQ(sidebar_.menu_items()[6].id, "full_optimize");
}

TEST_F(SidebarTest, ClickCallsTheHandlerWithTheEntryPosition) {
  sidebar_.resize(260, 800);
  sidebar_.show();
  QTest::mouseClick(sidebar_.menu_containers()[3], Qt::LeftButton);
  EXPECT_EQ(clicks_, std::vector<int>{3});
}

TEST_F(SidebarTest, SelectionMovesFromThePreviousEntryToTheCurrentOne) {
  auto& entries = sidebar_.menu_containers();
  auto logger = utils::get_logger("test");
  state_.current_menu = 5;
  views::update_menu_selection(state_, entries, *logger);
  EXPECT_TRUE(selected(entries[5]));
  EXPECT_TRUE(selected(entries[0])) << "prev_menu -1 at start: entry 0 keeps its built look";
  EXPECT_EQ(state_.prev_menu, 5);

  state_.current_menu = 2;
  views::update_menu_selection(state_, entries, *logger);
  EXPECT_FALSE(selected(entries[5]));
  EXPECT_TRUE(selected(entries[2]));
  EXPECT_TRUE(labels_named(entries[2], "menu_icon").front()->property("selected").toBool());

  views::update_menu_selection(state_, entries, *logger);
  EXPECT_TRUE(selected(entries[2])) << "same entry twice stays selected";
  views::update_menu_item_style(42, true, entries);  // out of range: ignored
}

TEST_F(SidebarTest, RetextingFindsEntriesByPositionAndSkipsMisshapenOnes) {
  views::MenuContainers entries = sidebar_.menu_containers();
  QFrame odd;
  entries[3] = &odd;
  views::update_menu_texts_for_language(entries, translations::get_text, "de",
                                        *utils::get_logger("test"));
  for (std::size_t i : {0u, 1u, 7u}) {
    const auto& entry = views::kMenuEntries[i];
    EXPECT_EQ(title_of(entries[i]).toStdString(), translations::get_text(entry.title_key, "de"));
    EXPECT_EQ(desc_of(entries[i]).toStdString(), translations::get_text(entry.desc_key, "de"));
  }
  EXPECT_EQ(title_of(sidebar_.menu_containers()[3]).toStdString(),
            translations::get_text("menu_maintenance", "es"))
      << "the entry whose place held another widget was not touched";
}

TEST(Icons, EveryNamedIconIsInTheBundledFont) {
  test_support::qt_app();
  ASSERT_TRUE(views::load_icon_font());
  const QRawFont font = QRawFont::fromFont(views::icon_font(24));
  ASSERT_TRUE(font.isValid());
  std::string_view previous;
  for (const auto& icon : views::icon_table()) {
    EXPECT_LT(previous, icon.name) << "the table is sorted";
    previous = icon.name;
    EXPECT_TRUE(font.supportsCharacter(static_cast<uint>(icon.code_point))) << icon.name;
  }
  for (const auto& entry : views::kMenuEntries) {
    EXPECT_TRUE(views::icon_code_point(entry.icon)) << entry.icon;
  }
  EXPECT_EQ(views::icon_code_point("no_such_icon"), std::nullopt);
  EXPECT_TRUE(views::icon_text("no_such_icon").isEmpty());
}

}  // namespace

namespace {

TEST(Theme, InterfaceFontsCoverTheTextsOfEveryLanguage) {
  test_support::qt_app();
  const QStringList bundled = views::load_ui_fonts();
  ASSERT_FALSE(bundled.isEmpty());
  std::vector<QRawFont> installed;
  bool system_font = false;
  for (const QString& family : views::ui_font_families()) {
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    if (QFontInfo(font).family() != family) continue;
    installed.push_back(QRawFont::fromFont(font));
    system_font = system_font || !bundled.contains(family);
  }
  // The offscreen platform on Windows lists only the application's own fonts.
  if (!system_font) GTEST_SKIP() << "the platform lists none of the system's interface fonts";
  for (const std::string_view lang : translations::kLanguageCodes) {
    for (const auto& entry : views::kMenuEntries) {
      const QString text = views::to_qstring(translations::get_text(entry.title_key, lang)) +
                           views::to_qstring(translations::get_text(entry.desc_key, lang));
      for (const uint code : text.toUcs4()) {
        if (QChar::isSpace(code)) continue;
        const bool covered = std::any_of(installed.begin(), installed.end(),
                                         [&](const auto& f) { return f.supportsCharacter(code); });
        EXPECT_TRUE(covered) << lang << ": U+" << std::hex << code;
      }
    }
  }
}

}  // namespace

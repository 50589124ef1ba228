#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "app/page_frame.h"
#include "qt_test_app.h"
#include "translations/translations.h"
#include "utils/colors.h"
#include "views/theme.h"

namespace {

// The first and last columns of `label` that hold ink, in the label's coordinates.
std::pair<int, int> ink_columns(QLabel* label) {
  const QImage image = label->grab().toImage();
  const QRgb background = image.pixel(0, 0);
  int first = image.width();
  int last = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(x, y) != background) {
        first = std::min(first, x);
        last = std::max(last, x);
        break;
      }
    }
  }
  return {static_cast<int>(first / image.devicePixelRatio()),
          static_cast<int>(last / image.devicePixelRatio())};
}

class SidebarFitTest : public test_support::QtTest {
 protected:
  SidebarFitTest() { views::apply_theme(test_support::qt_app(), utils::COLORS); }
};

TEST_F(SidebarFitTest, AllEightEntriesStayInViewInEveryLanguageAtBothSizes) {
  for (const std::string_view lang : translations::kLanguageCodes) {
    for (const QSize size : {QSize(1250, 850), QSize(1050, 750)}) {
      SCOPED_TRACE(std::string(lang) + " at " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      app::PageFrame page({.assets_dir = {},
                           .get_text = translations::get_text,
                           .lang = std::string(lang),
                           .on_menu_click = [](int) {}});
      page.resize(size);
      page.show();
      test_support::process_events_until([] { return false; }, std::chrono::milliseconds(30));
      auto* scroll = page.findChild<QScrollArea*>("menu_scroll");
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "nothing to scroll to";
      const QRect visible = scroll->viewport()->rect();
      for (QFrame* entry : page.sidebar().menu_containers()) {
        const QRect place(entry->mapTo(scroll->viewport(), QPoint(0, 0)), entry->size());
        EXPECT_TRUE(visible.contains(place)) << entry->property("view_id").toString().toStdString();
        auto* title = entry->findChild<QLabel*>("menu_title");
        auto* desc = entry->findChild<QLabel*>("menu_desc");
        EXPECT_GE(title->height(), title->fontMetrics().height());
        EXPECT_GE(desc->height(), desc->fontMetrics().height());
        // Title and description start on the same side: the left, or the right in Arabic.
        const auto [title_first, title_last] = ink_columns(title);
        const auto [desc_first, desc_last] = ink_columns(desc);
        const int title_x = title->mapTo(entry, QPoint(0, 0)).x();
        const int desc_x = desc->mapTo(entry, QPoint(0, 0)).x();
        if (lang == "ar") {
          EXPECT_NEAR(title_x + title_last, desc_x + desc_last, 3);
        } else {
          EXPECT_NEAR(title_x + title_first, desc_x + desc_first, 3);
        }
      }
    }
  }
}

}  // namespace

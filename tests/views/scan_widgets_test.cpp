#include "views/scan_widgets.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>

#include "qt_test_app.h"

namespace {

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) <
         60;
}

// The colour at (x, y), in fractions, of the box's indicator as drawn.
QColor indicator_pixel(views::TickBox& box, double x, double y) {
  box.adjustSize();
  const QImage image = box.grab().toImage().scaled(box.size());
  QStyleOptionButton option;
  option.initFrom(&box);
  const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
  return image.pixelColor(indicator.left() + static_cast<int>(x * indicator.width()),
                          indicator.top() + static_cast<int>(y * indicator.height()));
}

TEST(TickBox, TickedIndicatorCarriesACheckMarkUntickedOnlyItsOutline) {
  test_support::qt_app();
  const QColor fill("#00FF88");
  const QColor mark("#0D0D12");
  views::TickBox box("#00FF88", "#0D0D12");
  // The mark's elbow lies at (0.43, 0.71) of the indicator; (0.25, 0.25) is fill clear of it.
  box.setChecked(true);
  EXPECT_TRUE(near(indicator_pixel(box, 0.45, 0.70), mark));
  EXPECT_TRUE(near(indicator_pixel(box, 0.25, 0.25), fill));
  box.setChecked(false);
  EXPECT_FALSE(near(indicator_pixel(box, 0.45, 0.70), fill));
  EXPECT_FALSE(near(indicator_pixel(box, 0.25, 0.25), fill));
}

}  // namespace

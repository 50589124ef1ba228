#include "utils/numbers.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(NumbersTest, FixedRoundsTheExactValueWithHalvesToEven) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{15.625, 2, "15.62"},
               {0.125, 2, "0.12"},
               {0.375, 2, "0.38"},
               // 2.675 is stored as 2.67499999...: no half at all.
               {2.675, 2, "2.67"},
               {0.5, 2, "0.50"},
               {-0.001, 2, "0.00"},
               {1.0005, 3, "1.000"},
               {156.25, 0, "156"}};
  for (const auto& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value;
  }
  EXPECT_EQ(round_half_even(15.625, 2), 15.62);
  EXPECT_EQ(round_half_even(0.6666, 3), 0.667);
}

TEST(NumbersTest, ShortestKeepsOneDecimalAndWholePartTruncates) {
  EXPECT_EQ(shortest_decimal(0.5), "0.5");
  EXPECT_EQ(shortest_decimal(0.667), "0.667");
  EXPECT_EQ(shortest_decimal(1.0), "1.0");
  EXPECT_EQ(shortest_decimal(15.625), "15.625");
  EXPECT_EQ(whole_part(5699.999999999999), 5699);
  EXPECT_EQ(whole_part(-1.9), -1);
}

}  // namespace
}  // namespace utils

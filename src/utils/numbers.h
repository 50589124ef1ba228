#pragma once

#include <cstdint>
#include <string>

namespace utils {

// Figures as the program rounds, truncates and writes them. Rounding works on the exact binary
// value and sends exact halves to the even digit (15.625 to two decimals is 15.62).

// `value` rounded to `decimals` digits after the point.
[[nodiscard]] double round_half_even(double value, int decimals);

// `value` with exactly `decimals` digits after the point, rounded as above ("15.62", "0.50").
[[nodiscard]] std::string format_fixed(double value, int decimals);

// The shortest decimal text that reads back as `value`, with at least one decimal: "0.5",
// "0.667", "1.0".
[[nodiscard]] std::string shortest_decimal(double value);

// The whole part of `value`, its fraction dropped towards zero; 0 for a value that is no number
// and the nearest limit for one out of range.
[[nodiscard]] std::int64_t whole_part(double value);

}  // namespace utils

#include "utils/numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace utils {
namespace {

// Enough for any double in fixed notation with up to 17 decimals.
using Buffer = std::array<char, 400>;

}  // namespace

std::string format_fixed(double value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  Buffer buffer;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc()) return {};
  std::string text(buffer.data(), end);
  // "-0.00" reads as zero: no sign.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

double round_half_even(double value, int decimals) {
  const std::string text = format_fixed(value, decimals);
  double rounded = value;
  (void)std::from_chars(text.data(), text.data() + text.size(), rounded);
  return rounded;
}

std::string shortest_decimal(double value) {
  if (!std::isfinite(value)) return format_fixed(value, 0);
  Buffer buffer;
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (error != std::errc()) return {};
  std::string text(buffer.data(), end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::int64_t whole_part(double value) {
  if (std::isnan(value)) return 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (value >= static_cast<double>(kMax)) return kMax;
  if (value <= static_cast<double>(kMin)) return kMin;
  return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace utils

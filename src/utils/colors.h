#pragma once

#include <optional>
#include <string_view>

namespace utils {

// The dark theme. A colour is "#RRGGBB"; two more hex digits appended ("#RRGGBBAA") give it an
// alpha, as views do to form faint borders and fills from a table colour.
struct ColorTable {
  std::string_view bg_dark = "#0f0f1e";
  std::string_view bg_primary = "#1a1a2e";
  std::string_view bg_card = "#23233c";
  std::string_view bg_hover = "#32325a";
  std::string_view bg_selected = "#3a3a5e";
  std::string_view accent = "#00ff88";
  std::string_view accent_dim = "#00cc6a";
  std::string_view accent_glow = "#00ff8833";
  std::string_view success = "#00ff88";
  std::string_view warning = "#ffb400";
  std::string_view error = "#ff5050";
  std::string_view info = "#00aaff";
  std::string_view text_primary = "#ffffff";
  std::string_view text_secondary = "#a0a0b4";
  std::string_view text_muted = "#6a6a7e";
  std::string_view border = "#3c3c64";
  std::string_view border_light = "#4a4a6e";
  std::string_view score_low = "#ff5050";
  std::string_view score_medium = "#ffb400";
  std::string_view score_high = "#00ff88";

  // The colour of a key given as text ("accent"); absent for an unknown key.
  [[nodiscard]] std::optional<std::string_view> find(std::string_view key) const;
};

// Colours of an issue's severity.
struct SeverityColorTable {
  std::string_view critical = "#ff3333";
  std::string_view high = "#ff5050";
  std::string_view medium = "#ffb400";
  std::string_view low = "#00aaff";
  std::string_view info = "#888899";

  // The colour of a severity name ("high"); absent for an unknown one.
  [[nodiscard]] std::optional<std::string_view> find(std::string_view severity) const;
};

inline constexpr ColorTable COLORS{};
inline constexpr SeverityColorTable SEVERITY_COLORS{};

}  // namespace utils

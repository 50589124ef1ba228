#include "utils/colors.h"

#include <array>
#include <utility>

namespace utils {
namespace {

using ColorField = std::string_view ColorTable::*;
using SeverityField = std::string_view SeverityColorTable::*;

constexpr std::array<std::pair<std::string_view, ColorField>, 20> kColorFields = {{
    {"bg_dark", &ColorTable::bg_dark},
    {"bg_primary", &ColorTable::bg_primary},
    {"bg_card", &ColorTable::bg_card},
    {"bg_hover", &ColorTable::bg_hover},
    {"bg_selected", &ColorTable::bg_selected},
    {"accent", &ColorTable::accent},
    {"accent_dim", &ColorTable::accent_dim},
    {"accent_glow", &ColorTable::accent_glow},
    {"success", &ColorTable::success},
    {"warning", &ColorTable::warning},
    {"error", &ColorTable::error},
    {"info", &ColorTable::info},
    {"text_primary", &ColorTable::text_primary},
    {"text_secondary", &ColorTable::text_secondary},
    {"text_muted", &ColorTable::text_muted},
    {"border", &ColorTable::border},
    {"border_light", &ColorTable::border_light},
    {"score_low", &ColorTable::score_low},
    {"score_medium", &ColorTable::score_medium},
    {"score_high", &ColorTable::score_high},
}};

constexpr std::array<std::pair<std::string_view, SeverityField>, 5> kSeverityFields = {{
    {"critical", &SeverityColorTable::critical},
    {"high", &SeverityColorTable::high},
    {"medium", &SeverityColorTable::medium},
    {"low", &SeverityColorTable::low},
    {"info", &SeverityColorTable::info},
}};

template <class Table, class Fields>
std::optional<std::string_view> find_field(const Table& table, const Fields& fields,
                                           std::string_view key) {
  for (const auto& [name, field] : fields) {
    if (name == key) return table.*field;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> ColorTable::find(std::string_view key) const {
  return find_field(*this, kColorFields, key);
}

std::optional<std::string_view> SeverityColorTable::find(std::string_view severity) const {
  return find_field(*this, kSeverityFields, severity);
}

}  // namespace utils

#include "views/quick_catalogue.h"

#include <QFrame>

namespace views {
namespace {

// A Quick row: plain style with an information button, its text keys formed from its key.
constexpr SwitchRowDef quick_row(std::string_view key, std::string_view desc,
                                 std::string_view info_title, std::string_view info_content,
                                 std::string_view card, Column column, bool machine_wide) {
  return {.key = key,
          .title = key,
          .description = desc,
          .info_dialog = DialogKeys{info_title, info_content},
          .card = card,
          .column = column,
          .hidden_in_gaming_account = machine_wide};
}

#define TRV_QUICK(key, card, column, machine_wide) \
  quick_row(key, key "_desc", key "_info_title", key "_info_content", card, column, machine_wide)

}  // namespace

const std::array<SwitchRowDef, 18> QUICK_SWITCH_ROWS = {
    TRV_QUICK("quick_power", "category_power", Column::left, true),
    TRV_QUICK("quick_transparency", "category_visual", Column::left, false),
    TRV_QUICK("quick_visual", "category_visual", Column::left, false),
    TRV_QUICK("quick_animations", "category_visual", Column::left, false),
    TRV_QUICK("quick_hwaccel", "category_visual", Column::left, false),
    TRV_QUICK("quick_nagle", "category_network", Column::left, true),
    TRV_QUICK("quick_tcp", "category_network", Column::left, true),
    TRV_QUICK("quick_network_throttling", "category_network", Column::left, true),
    TRV_QUICK("quick_prefetch", "category_memory", Column::left, true),
    TRV_QUICK("quick_gamemode", "category_gaming", Column::right, false),
    TRV_QUICK("quick_fullscreen", "category_gaming", Column::right, false),
    TRV_QUICK("quick_cpu_priority", "category_gaming", Column::right, true),
    TRV_QUICK("quick_gamebar", "category_gaming", Column::right, false),
    TRV_QUICK("quick_advertising", "category_privacy", Column::right, false),
    TRV_QUICK("quick_feedback", "category_privacy", Column::right, false),
    TRV_QUICK("quick_notifications", "category_privacy", Column::right, false),
    TRV_QUICK("privacy_cortana", "category_privacy", Column::right, false),
    TRV_QUICK("quick_background_apps", "category_system", Column::right, false),
};

#undef TRV_QUICK

const std::array<CategoryCard, 7> QUICK_CATEGORY_CARDS = {{
    {"category_power", "bolt", Column::left},
    {"category_visual", "visibility", Column::left},
    {"category_network", "wifi", Column::left},
    {"category_memory", "memory", Column::left},
    {"category_gaming", "sports_esports", Column::right},
    {"category_privacy", "privacy_tip", Column::right},
    {"category_system", "settings_applications", Column::right},
}};

QWidget* build_quick_optimize_switches(const SwitchFactory& switch_factory, OptionRecord& options,
                                       const SwitchRowLists& lists, std::string_view lang,
                                       const utils::ColorTable& colors, bool is_shadow_profile) {
  lists.clear();
  const RowMaker make_row = [&](const SwitchRowDef& entry) -> QFrame* {
    if (is_shadow_profile && entry.hidden_in_gaming_account) return nullptr;
    return switch_factory.create_from_entry(entry, lang, options, lists);
  };
  QWidget* note =
      is_shadow_profile
          ? make_note_line(switch_factory.text("system_wide_options_hidden", lang), colors, 5)
          : nullptr;
  return build_card_columns(switch_factory, QUICK_CATEGORY_CARDS, QUICK_SWITCH_ROWS, lang, make_row,
                            note);
}

}  // namespace views

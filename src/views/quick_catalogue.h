#pragma once

#include <array>
#include <string_view>

#include "views/switch_rows.h"

class QWidget;

namespace views {

// The Quick Optimize page's 18 rows in table order, and its seven cards in display order.
extern const std::array<SwitchRowDef, 18> QUICK_SWITCH_ROWS;
extern const std::array<CategoryCard, 7> QUICK_CATEGORY_CARDS;

// Builds the Quick rows in `lang` into `lists` over `options`; inside the gaming account the
// machine-wide rows are left out and a note ends the right column. Answers the two columns.
[[nodiscard]] QWidget* build_quick_optimize_switches(
    const SwitchFactory& switch_factory, OptionRecord& options, const SwitchRowLists& lists,
    std::string_view lang, const utils::ColorTable& colors, bool is_shadow_profile);

}  // namespace views

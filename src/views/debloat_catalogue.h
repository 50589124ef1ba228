#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "views/switch_rows.h"

class QWidget;

namespace views {

// The Debloat page's nine rows in table order: seven system-wide (the bloatware row first,
// built by the catalogue itself), then the two per-user AI rows.
extern const std::array<SwitchRowDef, 9> DEBLOAT_SWITCH_ROWS;

inline constexpr std::string_view kBloatwareKey = "remove_bloatware";

// What the bloatware row's restore confirmation starts.
struct BloatwareRestore {
  // Starts the Debloat run that brings the apps back; false when another action holds the
  // busy flag and nothing started.
  std::function<bool()> start;
  // Whether the apps are removed, as the system was last read.
  std::function<bool()> live_state;
};

// What the Debloat catalogue shows on this machine.
struct DebloatCatalogueMachine {
  bool is_shadow_profile = false;  // only the per-user rows, and the gaming-account note
  bool ai_rows = true;             // Copilot and Recall exist (Windows 11)
};

// Builds the Debloat rows in `lang` into `lists` over `options`. Answers the column of
// sections.
[[nodiscard]] QWidget* build_debloat_switches(const SwitchFactory& switch_factory,
                                              OptionRecord& options, const SwitchRowLists& lists,
                                              std::string_view lang,
                                              const utils::ColorTable& colors,
                                              const DebloatCatalogueMachine& machine,
                                              const BloatwareRestore& restore);

}  // namespace views

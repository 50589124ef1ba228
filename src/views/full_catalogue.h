#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "views/switch_rows.h"

class QWidget;

namespace views {

// The Full Optimize page's 31 rows in table order (the DNS Gaming row ninth, built by the
// catalogue itself), and its seven cards in display order.
extern const std::array<SwitchRowDef, 31> FULL_SWITCH_ROWS;
extern const std::array<CategoryCard, 7> FULL_CATEGORY_CARDS;

inline constexpr std::string_view kDnsGamingKey = "network_dns_gaming";

// Below this much physical memory (8.5 GiB) a machine counts as low on memory; unknown counts
// as enough.
inline constexpr std::uint64_t kLowMemoryBytes = 9'126'805'504;
[[nodiscard]] bool is_low_memory(std::optional<std::uint64_t> total_physical_memory);

// The row as this machine shows it: the Windows 10 and low-memory variants.
[[nodiscard]] SwitchRowDef full_row_variant(const SwitchRowDef& entry, bool win10, bool low_memory);

// One entry of the DNS provider menu.
struct DnsProviderChoice {
  std::string value;      // written to network_dns_provider
  std::string menu_text;  // "Google (8.8.8.8)"
  std::string label;      // shown beside the switch: "Google"
};

// "Best" first, then the engine's providers in its order.
[[nodiscard]] std::vector<DnsProviderChoice> dns_provider_choices();
// The label of a provider value; the value itself outside the menu.
[[nodiscard]] std::string dns_provider_label(std::string_view value);

// What the Full catalogue reads of the machine, once per build.
struct FullCatalogueMachine {
  bool win10 = false;
  bool low_memory = false;
};

// Builds the Full rows in `lang` into `lists` over `options`. Answers the two columns.
[[nodiscard]] QWidget* build_full_optimize_switches(
    const SwitchFactory& switch_factory, OptionRecord& options, const SwitchRowLists& lists,
    std::string_view lang, const utils::ColorTable& colors, const FullCatalogueMachine& machine);

}  // namespace views

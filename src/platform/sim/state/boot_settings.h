#pragma once

#include <string_view>

namespace sim {

// The boot entry of the running Windows ({current}): one REG_SZ value per element that is set,
// named as bcdedit names it. Only administrators may read or change it.
inline constexpr std::string_view kBootEntryKey = R"(BCD00000000\Objects\{current})";

}  // namespace sim

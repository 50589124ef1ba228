#pragma once

#include <string>
#include <string_view>

namespace sim {

// Power plans are registry keys, as Windows keeps them: the active plan's GUID in the value
// ActivePowerScheme, each plan a key named by its GUID with a FriendlyName, and each value
// of a plan a key {plan}\{subgroup}\{setting} with ACSettingIndex and DCSettingIndex.
inline constexpr std::string_view kPowerSchemesKey =
    R"(SYSTEM\CurrentControlSet\Control\Power\User\PowerSchemes)";
// Hibernation is the value HibernateEnabled of this key.
inline constexpr std::string_view kPowerKey = R"(SYSTEM\CurrentControlSet\Control\Power)";

inline constexpr std::string_view kBalancedPlan = "381b4222-f694-41f0-9685-ff5bb260df2e";
inline constexpr std::string_view kHighPerformancePlan = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr std::string_view kPowerSaverPlan = "a1841308-3541-4fab-bc81-f71556f20b4a";

[[nodiscard]] std::string power_plan_key(std::string_view plan);
[[nodiscard]] std::string power_value_key(std::string_view plan, std::string_view subgroup,
                                          std::string_view setting);

}  // namespace sim

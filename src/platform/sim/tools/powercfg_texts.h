#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/sim/tools/tool_language.h"

namespace sim {

inline constexpr std::size_t kPowerPlanCount = 3;      // Balanced, High performance, Power saver
inline constexpr std::size_t kPowerSubgroupCount = 7;  // in the order of kPowerSubgroups
inline constexpr std::size_t kPowerSettingCount = 10;  // in the order of power_settings()

// The labels of /query and /getactivescheme.
struct PowerLabels {
  std::string_view scheme;
  std::string_view alias;
  std::string_view subgroup;
  std::string_view setting;
  std::string_view choice_index;
  std::string_view choice_name;
  std::string_view minimum;
  std::string_view maximum;
  std::string_view increment;
  std::string_view units;
  std::string_view ac;
  std::string_view dc;
};

struct PowerSettingTexts {
  std::string_view name;
  std::array<std::string_view, 4> choices;  // unused entries empty
};

// Everything powercfg prints in one display language, as Windows words it there.
struct PowerTexts {
  std::string_view colon;  // ": ", or " : " in French
  PowerLabels labels;
  std::array<std::string_view, kPowerPlanCount> plans;
  std::array<std::string_view, kPowerSubgroupCount> subgroups;
  std::array<PowerSettingTexts, kPowerSettingCount> settings;
  std::string_view seconds;
};

[[nodiscard]] const LanguageTable<PowerTexts>& power_texts();

}  // namespace sim

#include "optimizers/network_scripts.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "optimizers/child_runs.h"
#include "optimizers/system_access.h"
#include "utils/encoding.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

struct AdapterProperty {
  std::string_view keyword;
  int applied;
  int restored;
};

// In the order they are set.
constexpr std::array<AdapterProperty, 9> kNicProperties = {{
    {"*EEE", 0, 1},
    {"*FlowControl", 0, 3},
    {"*InterruptModeration", 0, 1},
    {"*ReceiveBuffers", 2048, 512},
    {"*TransmitBuffers", 2048, 512},
    {"PowerSavingMode", 0, 1},
    {"EnableGreenEthernet", 0, 1},
    {"AdvancedEEE", 0, 1},
    {"GigaLite", 0, 1},
}};

#define TRV_PHYSICAL "$_.Name -notmatch 'VirtualBox|VMware|Hyper-V|vEthernet'"
#define TRV_LSO_PROPERTIES                                                       \
  "Get-NetAdapter | Where-Object { " TRV_PHYSICAL                                \
  " } | ForEach-Object { "                                                       \
  "Get-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*LsoV2IPv4', " \
  "'*LsoV2IPv6' -ErrorAction SilentlyContinue }"

int lso_value(Direction direction) { return direction == Direction::apply ? 0 : 1; }

struct LevelName {
  AutoTuningLevel level;
  std::string_view name;
};

constexpr std::array<LevelName, 5> kLevelNames = {{
    {AutoTuningLevel::disabled, "Disabled"},
    {AutoTuningLevel::highly_restricted, "HighlyRestricted"},
    {AutoTuningLevel::restricted, "Restricted"},
    {AutoTuningLevel::normal, "Normal"},
    {AutoTuningLevel::experimental, "Experimental"},
}};

}  // namespace

std::string nic_properties_script(Direction direction) {
  const bool apply = direction == Direction::apply;
  std::string script = apply ? "$ErrorActionPreference = 'Stop'\n" : "";
  script += "$adapters = Get-NetAdapter | Where-Object { $_.Status -eq 'Up' -and " TRV_PHYSICAL
            " }\n"
            "foreach ($adapter in $adapters) {\n";
  for (const auto& p : kNicProperties) {
    script += fmt::format(
        "  Set-NetAdapterAdvancedProperty -Name $adapter.Name -RegistryKeyword '{}' "
        "-RegistryValue {} -ErrorAction SilentlyContinue\n",
        p.keyword, apply ? p.applied : p.restored);
  }
  return script + "}\n";
}

const std::string_view kNicCheckScript =
    "$property = Get-NetAdapter | Where-Object { " TRV_PHYSICAL
    " } | ForEach-Object { "
    "Get-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*FlowControl' "
    "-ErrorAction SilentlyContinue } | Select-Object -First 1\n"
    "if ($property) { $property.RegistryValue }";

const std::string_view kNicProbeScript =
    "$adapters = Get-NetAdapter | Where-Object { " TRV_PHYSICAL
    " }\n"
    "if (-not $adapters) { 'NONIC'; exit 0 }\n"
    "foreach ($adapter in $adapters) {\n"
    "  foreach ($keyword in @('*EEE', '*FlowControl', '*InterruptModeration', 'PowerSavingMode', "
    "'EnableGreenEthernet', 'AdvancedEEE', 'GigaLite')) {\n"
    "    $property = Get-NetAdapterAdvancedProperty -Name $adapter.Name -RegistryKeyword $keyword "
    "-ErrorAction SilentlyContinue\n"
    "    if ($property) { $property.RegistryValue }\n"
    "  }\n"
    "}";

const std::string_view kTcpTimestampsScript =
    "(Get-NetTCPSetting -SettingName Internet -ErrorAction SilentlyContinue).Timestamps";

const std::string_view kAutoTuningLevelScript =
    "(Get-NetTCPSetting -SettingName Internet -ErrorAction SilentlyContinue).AutoTuningLevelLocal";

std::string_view to_string(AutoTuningLevel level) {
  return std::ranges::find(kLevelNames, level, &LevelName::level)->name;
}

std::optional<AutoTuningLevel> read_autotuning_level(platform::Processes& processes) {
  const auto outcome =
      processes.run(powershell_command(std::string(kAutoTuningLevelScript)), TIMEOUT_MEDIUM);
  if (!outcome) {
    logger()->info("Autotuning level unreadable: {}", run_failure_text(outcome));
    return std::nullopt;
  }
  const std::string_view printed = utils::trim(outcome.output->out);
  for (const auto& [level, name] : kLevelNames) {
    if (printed == name) return level;
  }
  logger()->info("Autotuning level unknown: '{}'", printed);
  return std::nullopt;
}

std::string lso_set_script(Direction direction) {
  const int value = lso_value(direction);
  return fmt::format(
      "$names = Get-NetAdapter | Where-Object {{ " TRV_PHYSICAL
      " }} | Where-Object {{ Get-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword "
      "'*LsoV2IPv4', '*LsoV2IPv6' -ErrorAction SilentlyContinue }} | Select-Object "
      "-ExpandProperty Name -Unique\n"
      "$failures = @()\n"
      "foreach ($name in $names) {{\n"
      "  try {{ Set-NetAdapterAdvancedProperty -Name $name -RegistryKeyword '*LsoV2IPv4' "
      "-RegistryValue {0} -ErrorAction Stop }} catch {{ $failures += \"IPv4 on ${{name}}: "
      "$($_.Exception.Message)\" }}\n"
      "  try {{ Set-NetAdapterAdvancedProperty -Name $name -RegistryKeyword '*LsoV2IPv6' "
      "-RegistryValue {0} -ErrorAction Stop }} catch {{ $failures += \"IPv6 on ${{name}}: "
      "$($_.Exception.Message)\" }}\n"
      "}}\n"
      "if ($failures) {{ Write-Error ($failures -join '; ') }}",
      value);
}

std::string lso_elevated_script(Direction direction) {
  return TRV_LSO_PROPERTIES +
         fmt::format(
             " | ForEach-Object {{ Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword "
             "$_.RegistryKeyword -RegistryValue {} -ErrorAction SilentlyContinue }}",
             lso_value(direction));
}

const std::string_view kLsoProbeScript = "$values = " TRV_LSO_PROPERTIES
                                         " | ForEach-Object { $_.RegistryValue }\n"
                                         "if ($values) { $values } else { 'NOLSO' }";

const std::string_view kUpAdaptersScript =
    "Get-NetAdapter | Where-Object { $_.Status -eq 'Up' } | Select-Object -ExpandProperty Name";

const std::string_view kDnsProbeScript =
    "Get-DnsClientServerAddress -AddressFamily IPv4 | Where-Object { $_.ServerAddresses } | "
    "Select-Object -First 1 -ExpandProperty ServerAddresses | Select-Object -First 1";

#undef TRV_LSO_PROPERTIES
#undef TRV_PHYSICAL

}  // namespace optimizers

// The PowerShell scripts of the network tweaks and the gaming DNS: NetAdapter advanced
// properties, the Internet TCP template and the DNS client, each recognised by its exact text.
#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/network_tools.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

using Handler = std::function<Execution(const Session&)>;

struct NicProperty {
  std::string_view keyword;
  int applied;
  int restored;
};

constexpr std::array<NicProperty, 9> kNicProperties = {{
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

constexpr std::array<std::string_view, 7> kProbedKeywords = {
    "*EEE",        "*FlowControl", "*InterruptModeration", "PowerSavingMode", "EnableGreenEthernet",
    "AdvancedEEE", "GigaLite"};
constexpr std::array<std::string_view, 2> kLsoKeywords = {"*LsoV2IPv4", "*LsoV2IPv6"};
constexpr std::array<std::string_view, 4> kVirtualWords = {"virtualbox", "vmware", "hyper-v",
                                                           "vethernet"};

#define SIM_PHYSICAL "$_.Name -notmatch 'VirtualBox|VMware|Hyper-V|vEthernet'"
#define SIM_LSO_PROPERTIES                                                       \
  "Get-NetAdapter | Where-Object { " SIM_PHYSICAL                                \
  " } | ForEach-Object { "                                                       \
  "Get-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*LsoV2IPv4', " \
  "'*LsoV2IPv6' -ErrorAction SilentlyContinue }"

std::string nic_script(bool apply) {
  std::string script = apply ? "$ErrorActionPreference = 'Stop'\n" : "";
  script += "$adapters = Get-NetAdapter | Where-Object { $_.Status -eq 'Up' -and " SIM_PHYSICAL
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

constexpr std::string_view kNicCheck =
    "$property = Get-NetAdapter | Where-Object { " SIM_PHYSICAL
    " } | ForEach-Object { "
    "Get-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword '*FlowControl' "
    "-ErrorAction SilentlyContinue } | Select-Object -First 1\n"
    "if ($property) { $property.RegistryValue }";

constexpr std::string_view kNicProbe =
    "$adapters = Get-NetAdapter | Where-Object { " SIM_PHYSICAL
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

constexpr std::string_view kTimestamps =
    "(Get-NetTCPSetting -SettingName Internet -ErrorAction SilentlyContinue).Timestamps";
constexpr std::string_view kAutoTuningLevel =
    "(Get-NetTCPSetting -SettingName Internet -ErrorAction SilentlyContinue).AutoTuningLevelLocal";

std::string lso_set_script(int value) {
  return fmt::format(
      "$names = Get-NetAdapter | Where-Object {{ " SIM_PHYSICAL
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

std::string lso_elevated_script(int value) {
  return SIM_LSO_PROPERTIES +
         fmt::format(
             " | ForEach-Object {{ Set-NetAdapterAdvancedProperty -Name $_.Name -RegistryKeyword "
             "$_.RegistryKeyword -RegistryValue {} -ErrorAction SilentlyContinue }}",
             value);
}

constexpr std::string_view kLsoProbe = "$values = " SIM_LSO_PROPERTIES
                                       " | ForEach-Object { $_.RegistryValue }\n"
                                       "if ($values) { $values } else { 'NOLSO' }";

constexpr std::string_view kUpAdapters =
    "Get-NetAdapter | Where-Object { $_.Status -eq 'Up' } | Select-Object -ExpandProperty Name";

constexpr std::string_view kDnsProbe =
    "Get-DnsClientServerAddress -AddressFamily IPv4 | Where-Object { $_.ServerAddresses } | "
    "Select-Object -First 1 -ExpandProperty ServerAddresses | Select-Object -First 1";

#undef SIM_LSO_PROPERTIES
#undef SIM_PHYSICAL

// How the CIM cmdlets word a refusal for want of rights, by display language.
constexpr std::string_view kDeniedEnglish = "Access denied";
constexpr std::string_view kDeniedSpanish = "Acceso denegado.";
constexpr std::string_view kDeniedGerman = "Zugriff verweigert";
constexpr std::string_view kDeniedFrench = "Accès refusé.";
constexpr std::string_view kDeniedChinese = "拒绝访问。";
constexpr std::string_view kDeniedJapanese = "アクセスが拒否されました。";
constexpr LanguageTable<std::string_view> kAccessDenied = {&kDeniedEnglish, &kDeniedSpanish,
                                                           &kDeniedGerman,  &kDeniedFrench,
                                                           &kDeniedChinese, &kDeniedJapanese};

std::vector<NetworkAdapter> physical_adapters(const Session& session) {
  std::vector<NetworkAdapter> adapters;
  for (auto& adapter : session.parts.network.adapters()) {
    if (passes_physical_filter(adapter.name)) adapters.push_back(std::move(adapter));
  }
  return adapters;
}

bool has_lso(const NetworkAdapter& adapter) {
  return std::ranges::any_of(kLsoKeywords,
                             [&](std::string_view k) { return adapter.property(k) != nullptr; });
}

// Set-NetAdapterAdvancedProperty on one adapter: empty on success, else the error message.
std::string set_property(const Session& session, const std::string& adapter,
                         std::string_view keyword, int value) {
  std::string error;
  session.parts.network.update_adapter(adapter, [&](NetworkAdapter& a) {
    auto it = std::ranges::find_if(
        a.properties, [&](const AdapterProperty& p) { return iequals(p.keyword, keyword); });
    if (it == a.properties.end()) {
      error = fmt::format(
          "No matching keyword value found. The following are valid keyword "
          "values for {}: ...",
          a.name);
    } else if (!session.admin) {
      error = std::string(texts_for(session, "Set-NetAdapterAdvancedProperty", kAccessDenied));
    } else {
      it->value = std::to_string(value);
    }
  });
  return error;
}

Execution set_nic_properties(const Session& session, bool apply) {
  for (const auto& adapter : physical_adapters(session)) {
    if (!adapter.up) continue;
    for (const auto& p : kNicProperties) {
      (void)set_property(session, adapter.name, p.keyword, apply ? p.applied : p.restored);
    }
  }
  return finished(0, "");
}

Execution nic_check(const Session& session) {
  for (const auto& adapter : physical_adapters(session)) {
    if (const auto* p = adapter.property("*FlowControl")) return finished(0, p->value + "\r\n");
  }
  return finished(0, "");
}

Execution nic_probe(const Session& session) {
  const auto adapters = physical_adapters(session);
  if (adapters.empty()) return finished(0, "NONIC\r\n");
  std::string out;
  for (const auto& adapter : adapters) {
    for (const auto keyword : kProbedKeywords) {
      if (const auto* p = adapter.property(keyword)) out += p->value + "\r\n";
    }
  }
  return finished(0, out);
}

Execution timestamps(const Session& session) {
  const std::string value = session.parts.network.tcp().timestamps;
  return finished(0, (value == "enabled" ? "Enabled" : "Disabled") + std::string("\r\n"));
}

// The enum names of AutoTuningLevelLocal, by netsh's level word.
Execution autotuning_level(const Session& session) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNames = {{
      {"disabled", "Disabled"},
      {"highlyrestricted", "HighlyRestricted"},
      {"restricted", "Restricted"},
      {"normal", "Normal"},
      {"experimental", "Experimental"},
  }};
  const std::string level = session.parts.network.tcp().autotuning;
  for (const auto& [word, name] : kNames) {
    if (word == level) return finished(0, std::string(name) + "\r\n");
  }
  return finished(0, "");
}

Execution lso_set(const Session& session, int value) {
  std::vector<std::string> failures;
  for (const auto& adapter : physical_adapters(session)) {
    if (!has_lso(adapter)) continue;
    for (const auto keyword : kLsoKeywords) {
      const std::string error = set_property(session, adapter.name, keyword, value);
      if (!error.empty()) {
        failures.push_back(fmt::format("{} on {}: {}", keyword == "*LsoV2IPv4" ? "IPv4" : "IPv6",
                                       adapter.name, error));
      }
    }
  }
  if (failures.empty()) return finished(0, "");
  std::string joined;
  for (const auto& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
  return finished(1, "",
                  fmt::format("Write-Error : {}\r\n"
                              "    + CategoryInfo          : NotSpecified: (:) [Write-Error], "
                              "WriteErrorException\r\n"
                              "    + FullyQualifiedErrorId : "
                              "Microsoft.PowerShell.Commands.WriteErrorException\r\n",
                              joined));
}

Execution lso_elevated(const Session& session, int value) {
  for (const auto& adapter : physical_adapters(session)) {
    for (const auto keyword : kLsoKeywords) {
      if (adapter.property(keyword)) (void)set_property(session, adapter.name, keyword, value);
    }
  }
  return finished(0, "");
}

Execution lso_probe(const Session& session) {
  std::string out;
  for (const auto& adapter : physical_adapters(session)) {
    for (const auto keyword : kLsoKeywords) {
      if (const auto* p = adapter.property(keyword)) out += p->value + "\r\n";
    }
  }
  return finished(0, out.empty() ? "NOLSO\r\n" : out);
}

Execution up_adapters(const Session& session) {
  std::string out;
  for (const auto& adapter : session.parts.network.adapters()) {
    if (adapter.up) out += adapter.name + "\r\n";
  }
  return finished(0, out);
}

Execution dns_probe(const Session& session) {
  for (const auto& adapter : session.parts.network.adapters()) {
    const auto servers = adapter.dns_servers();
    if (!servers.empty()) return finished(0, servers.front() + "\r\n");
  }
  return finished(0, "");
}

const std::vector<std::pair<std::string, Handler>>& scripts() {
  static const std::vector<std::pair<std::string, Handler>> table = {
      {nic_script(true), [](const Session& s) { return set_nic_properties(s, true); }},
      {nic_script(false), [](const Session& s) { return set_nic_properties(s, false); }},
      {std::string(kNicCheck), nic_check},
      {std::string(kNicProbe), nic_probe},
      {std::string(kTimestamps), timestamps},
      {std::string(kAutoTuningLevel), autotuning_level},
      {lso_set_script(0), [](const Session& s) { return lso_set(s, 0); }},
      {lso_set_script(1), [](const Session& s) { return lso_set(s, 1); }},
      {lso_elevated_script(0), [](const Session& s) { return lso_elevated(s, 0); }},
      {lso_elevated_script(1), [](const Session& s) { return lso_elevated(s, 1); }},
      {std::string(kLsoProbe), lso_probe},
      {std::string(kUpAdapters), up_adapters},
      {std::string(kDnsProbe), dns_probe},
  };
  return table;
}

}  // namespace

bool passes_physical_filter(std::string_view adapter_name) {
  const std::string name = to_lower(adapter_name);
  return std::ranges::none_of(
      kVirtualWords, [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

std::optional<Execution> run_network_script(const Session& session, const std::string& script) {
  // Queued scripts reach the batch trimmed.
  const std::string_view text = trim(script);
  for (const auto& [known, handler] : scripts()) {
    if (trim(known) == text) return handler(session);
  }
  return std::nullopt;
}

}  // namespace sim

// powercfg.exe: power plans and their AC/DC values, time-outs and hibernation, against the
// plans' registry keys. Plan changes are open to every user; hibernation needs rights.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/state/power_schemes.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr std::string_view kInvalidParameters = "Invalid Parameters -- try \"/?\" for help\r\n";
constexpr std::string_view kDoesNotExist =
    "The power scheme, subgroup or setting specified does not exist.\r\n";
constexpr std::string_view kHibernateDenied =
    "You do not have permission to enable or disable the Hibernate feature.\r\n";

struct Plan {
  std::string_view guid;
  std::string_view alias;
  std::array<std::string_view, 3> names;  // English, Spanish, German
};

constexpr auto kPlans = std::to_array<Plan>({
    {kBalancedPlan, "SCHEME_BALANCED", {"Balanced", "Equilibrado", "Ausbalanciert"}},
    {kHighPerformancePlan,
     "SCHEME_MIN",
     {"High performance", "Alto rendimiento", "Höchstleistung"}},
    {kPowerSaverPlan, "SCHEME_MAX", {"Power saver", "Economizador", "Energiesparmodus"}},
});

struct Subgroup {
  std::string_view guid;
  std::string_view alias;  // empty: Windows has none
  std::string_view name;
};

constexpr auto kSubgroups = std::to_array<Subgroup>({
    {"0012ee47-9041-4b5d-9b77-535fba8b1442", "SUB_DISK", "Hard disk"},
    {"19cbb8fa-5279-450e-9fac-8a3d5fedd0c1", "", "Wireless Adapter Settings"},
    {"238c9fa8-0aad-41ed-83f4-97be242c8f20", "SUB_SLEEP", "Sleep"},
    {"501a4d13-42af-4429-9fd1-a8218c268e20", "SUB_PCIEXPRESS", "PCI Express"},
    {"54533251-82be-4824-96c1-47b60b740d00", "SUB_PROCESSOR", "Processor power management"},
    {"7516b95f-f776-4464-8c53-06167f40cc99", "SUB_VIDEO", "Display"},
});

// A setting offers either named choices (their index is the value) or a numeric range.
struct Setting {
  std::string_view subgroup;
  std::string_view guid;
  std::string_view alias;
  std::string_view name;
  std::vector<std::string_view> choices;
  std::uint32_t maximum = 0;  // ranges start at 0 and step by 1
  std::string_view units;
};

const std::vector<Setting>& settings() {
  static const std::vector<Setting> table = {
      {"0012ee47-9041-4b5d-9b77-535fba8b1442",
       "6738e2c4-e8a5-4a42-b16a-e040e769756e",
       "DISKIDLE",
       "Turn off hard disk after",
       {},
       0xFFFFFFFF,
       "Seconds"},
      {"19cbb8fa-5279-450e-9fac-8a3d5fedd0c1",
       "12bbebe6-58d6-4636-95bb-3217ef867c1a",
       "",
       "Power Saving Mode",
       {"Maximum Performance", "Low Power Saving", "Medium Power Saving", "Maximum Power Saving"}},
      {"238c9fa8-0aad-41ed-83f4-97be242c8f20",
       "29f6c1db-86da-48c5-9fdb-f2b67b1f44da",
       "STANDBYIDLE",
       "Sleep after",
       {},
       0xFFFFFFFF,
       "Seconds"},
      {"238c9fa8-0aad-41ed-83f4-97be242c8f20",
       "9d7815a6-7ee4-497e-8888-515a05f02364",
       "HIBERNATEIDLE",
       "Hibernate after",
       {},
       0xFFFFFFFF,
       "Seconds"},
      {"501a4d13-42af-4429-9fd1-a8218c268e20",
       "ee12f906-d277-404b-b6da-e5fa1a576df5",
       "ASPM",
       "Link State Power Management",
       {"Off", "Moderate power savings", "Maximum power savings"}},
      {"54533251-82be-4824-96c1-47b60b740d00",
       "12a0ab44-fe28-4fa9-b3bd-4b64f44960a6",
       "PERFDECTHRESHOLD",
       "Processor performance decrease threshold",
       {},
       100,
       "%"},
      {"54533251-82be-4824-96c1-47b60b740d00",
       "893dee8e-2bef-41e0-89c6-b55d0929964c",
       "PROCTHROTTLEMIN",
       "Minimum processor state",
       {},
       100,
       "%"},
      {"54533251-82be-4824-96c1-47b60b740d00",
       "bc5038f7-23e0-4960-96da-33abaf5935ec",
       "PROCTHROTTLEMAX",
       "Maximum processor state",
       {},
       100,
       "%"},
      {"7516b95f-f776-4464-8c53-06167f40cc99",
       "3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e",
       "VIDEOIDLE",
       "Turn off display after",
       {},
       0xFFFFFFFF,
       "Seconds"},
  };
  return table;
}

// The texts of /query and /getactivescheme, by language.
struct Labels {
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

constexpr auto kLabels = std::to_array<Labels>({
    {"Power Scheme GUID", "GUID Alias", "Subgroup GUID", "Power Setting GUID",
     "Possible Setting Index", "Possible Setting Friendly Name", "Minimum Possible Setting",
     "Maximum Possible Setting", "Possible Settings increment", "Possible Settings units",
     "Current AC Power Setting Index", "Current DC Power Setting Index"},
    {"GUID del esquema de energía", "Alias de GUID", "GUID del subgrupo",
     "GUID de configuración de energía", "Índice de configuración posible",
     "Nombre descriptivo de configuración posible", "Configuración mínima posible",
     "Configuración máxima posible", "Incremento de configuración posible",
     "Unidades de configuración posible", "Índice de configuración de corriente alterna actual",
     "Índice de configuración de corriente continua actual"},
    {"GUID des Energieschemas", "GUID-Alias", "GUID der Untergruppe", "GUID der Energieeinstellung",
     "Möglicher Einstellungsindex", "Anzeigename der möglichen Einstellung",
     "Minimale mögliche Einstellung", "Maximale mögliche Einstellung",
     "Mögliche Einstellungsschritte", "Mögliche Einstellungseinheiten",
     "Aktueller Wechselstrom-Einstellungsindex", "Aktueller Gleichstrom-Einstellungsindex"},
});

// The /change names: the subgroup and setting each sets, on AC or DC, in minutes.
struct Timeout {
  std::string_view name;
  std::string_view subgroup;
  std::string_view setting;
  bool ac;
};

constexpr auto kTimeouts = std::to_array<Timeout>({
    {"monitor-timeout-ac", "7516b95f-f776-4464-8c53-06167f40cc99",
     "3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e", true},
    {"monitor-timeout-dc", "7516b95f-f776-4464-8c53-06167f40cc99",
     "3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e", false},
    {"disk-timeout-ac", "0012ee47-9041-4b5d-9b77-535fba8b1442",
     "6738e2c4-e8a5-4a42-b16a-e040e769756e", true},
    {"disk-timeout-dc", "0012ee47-9041-4b5d-9b77-535fba8b1442",
     "6738e2c4-e8a5-4a42-b16a-e040e769756e", false},
    {"standby-timeout-ac", "238c9fa8-0aad-41ed-83f4-97be242c8f20",
     "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", true},
    {"standby-timeout-dc", "238c9fa8-0aad-41ed-83f4-97be242c8f20",
     "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", false},
    {"hibernate-timeout-ac", "238c9fa8-0aad-41ed-83f4-97be242c8f20",
     "9d7815a6-7ee4-497e-8888-515a05f02364", true},
    {"hibernate-timeout-dc", "238c9fa8-0aad-41ed-83f4-97be242c8f20",
     "9d7815a6-7ee4-497e-8888-515a05f02364", false},
});

std::size_t language_index(const Session& session) {
  switch (tool_language(session)) {
    case ToolLanguage::spanish:
      return 1;
    case ToolLanguage::german:
      return 2;
    case ToolLanguage::english:
      break;
  }
  return 0;
}

Execution printed(int exit_code, const std::string& utf8) {
  return finished(exit_code, to_oem(utf8));
}

std::optional<std::uint32_t> parse_index(std::string_view text) {
  int base = 10;
  if (istarts_with(text, "0x")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

class PowerPlans {
 public:
  explicit PowerPlans(const Session& session)
      : session_(session), store_(session.parts.store), labels_(kLabels[language_index(session)]) {}

  Execution run(const std::vector<std::string>& args) {
    if (args.size() < 2) return printed(1, std::string(kInvalidParameters));
    const std::string option = option_name(args[1]);
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    if (option == "getactivescheme") return get_active();
    if (option == "setactive" || option == "s") return set_active(rest);
    if (option == "change" || option == "x") return change(rest);
    if (option == "setacvalueindex") return set_value_index(rest, true);
    if (option == "setdcvalueindex") return set_value_index(rest, false);
    if (option == "query" || option == "q") return query(rest);
    if (option == "hibernate" || option == "h") return hibernate(rest);
    if (option == "list" || option == "l") return list();
    return printed(1, std::string(kInvalidParameters));
  }

 private:
  static std::string option_name(std::string_view arg) {
    if (!arg.empty() && (arg.front() == '/' || arg.front() == '-')) arg.remove_prefix(1);
    return to_lower(arg);
  }

  [[nodiscard]] std::string active_plan() const {
    const auto value = store_.read(Hive::local_machine, kPowerSchemesKey, "ActivePowerScheme");
    return value.ok() ? value.value.as<std::string>().value_or("") : "";
  }

  // The plan a GUID or alias names, when the machine has it.
  [[nodiscard]] std::optional<std::string> plan_of(std::string_view text) const {
    std::string guid = to_lower(text);
    if (iequals(text, "SCHEME_CURRENT")) guid = active_plan();
    for (const auto& plan : kPlans) {
      if (iequals(plan.alias, text)) guid = std::string(plan.guid);
    }
    if (guid.empty() || !store_.key_exists(Hive::local_machine, power_plan_key(guid))) {
      return std::nullopt;
    }
    return guid;
  }

  [[nodiscard]] std::string plan_name(std::string_view guid) const {
    for (const auto& plan : kPlans) {
      if (plan.guid == guid) return std::string(plan.names[language_index(session_)]);
    }
    const auto name = store_.read(Hive::local_machine, power_plan_key(guid), "FriendlyName");
    return name.ok() ? name.value.as<std::string>().value_or("") : "";
  }

  static const Subgroup* subgroup_of(std::string_view text) {
    for (const auto& subgroup : kSubgroups) {
      if (iequals(subgroup.guid, text) ||
          (!subgroup.alias.empty() && iequals(subgroup.alias, text))) {
        return &subgroup;
      }
    }
    return nullptr;
  }

  static const Setting* setting_of(const Subgroup& subgroup, std::string_view text) {
    for (const auto& setting : settings()) {
      if (setting.subgroup != subgroup.guid) continue;
      if (iequals(setting.guid, text) || (!setting.alias.empty() && iequals(setting.alias, text))) {
        return &setting;
      }
    }
    return nullptr;
  }

  [[nodiscard]] std::uint32_t value_index(std::string_view plan, const Setting& setting,
                                          bool ac) const {
    const auto value =
        store_.read(Hive::local_machine, power_value_key(plan, setting.subgroup, setting.guid),
                    ac ? "ACSettingIndex" : "DCSettingIndex");
    return value.ok() ? value.value.as<std::uint32_t>().value_or(0) : 0;
  }

  void write_index(std::string_view plan, const Setting& setting, bool ac, std::uint32_t index) {
    (void)store_.write(Hive::local_machine, power_value_key(plan, setting.subgroup, setting.guid),
                       ac ? "ACSettingIndex" : "DCSettingIndex", RegValue::dword(index));
  }

  Execution get_active() const {
    const std::string plan = active_plan();
    return printed(0, fmt::format("{}: {}  ({})\r\n", labels_.scheme, plan, plan_name(plan)));
  }

  Execution set_active(const std::vector<std::string>& rest) {
    if (rest.size() != 1) return printed(1, std::string(kInvalidParameters));
    const auto plan = plan_of(rest[0]);
    if (!plan) return printed(1, std::string(kDoesNotExist));
    (void)store_.write(Hive::local_machine, kPowerSchemesKey, "ActivePowerScheme",
                       RegValue::sz(*plan));
    return finished(0, "");
  }

  Execution change(const std::vector<std::string>& rest) {
    if (rest.size() != 2) return printed(1, std::string(kInvalidParameters));
    const auto minutes = parse_index(rest[1]);
    const auto* timeout = std::find_if(kTimeouts.begin(), kTimeouts.end(),
                                       [&](const Timeout& t) { return iequals(t.name, rest[0]); });
    if (!minutes || timeout == kTimeouts.end()) return printed(1, std::string(kInvalidParameters));
    const auto* subgroup = subgroup_of(timeout->subgroup);
    write_index(active_plan(), *setting_of(*subgroup, timeout->setting), timeout->ac,
                *minutes * 60);
    return finished(0, "");
  }

  Execution set_value_index(const std::vector<std::string>& rest, bool ac) {
    if (rest.size() != 4) return printed(1, std::string(kInvalidParameters));
    const auto plan = plan_of(rest[0]);
    const Subgroup* subgroup = subgroup_of(rest[1]);
    const Setting* setting = subgroup ? setting_of(*subgroup, rest[2]) : nullptr;
    if (!plan || !setting) return printed(1, std::string(kDoesNotExist));
    const auto index = parse_index(rest[3]);
    const std::uint32_t limit = setting->choices.empty()
                                    ? setting->maximum
                                    : static_cast<std::uint32_t>(setting->choices.size() - 1);
    if (!index || *index > limit) return printed(1, std::string(kInvalidParameters));
    write_index(*plan, *setting, ac, *index);
    return finished(0, "");
  }

  std::string setting_text(std::string_view plan, const Setting& setting) const {
    std::string out =
        fmt::format("    {}: {}  ({})\r\n", labels_.setting, setting.guid, setting.name);
    if (!setting.alias.empty())
      out += fmt::format("      {}: {}\r\n", labels_.alias, setting.alias);
    if (setting.choices.empty()) {
      out += fmt::format(
          "      {}: 0x00000000\r\n      {}: 0x{:08x}\r\n      {}: 0x00000001\r\n"
          "      {}: {}\r\n",
          labels_.minimum, labels_.maximum, setting.maximum, labels_.increment, labels_.units,
          setting.units);
    }
    for (std::size_t i = 0; i < setting.choices.size(); ++i) {
      out += fmt::format("      {}: {:03}\r\n      {}: {}\r\n", labels_.choice_index, i,
                         labels_.choice_name, setting.choices[i]);
    }
    return out + fmt::format("    {}: 0x{:08x}\r\n    {}: 0x{:08x}\r\n\r\n", labels_.ac,
                             value_index(plan, setting, true), labels_.dc,
                             value_index(plan, setting, false));
  }

  Execution query(const std::vector<std::string>& rest) const {
    if (rest.size() > 3) return printed(1, std::string(kInvalidParameters));
    const auto plan = plan_of(rest.empty() ? std::string_view("SCHEME_CURRENT") : rest[0]);
    const Subgroup* only_subgroup = rest.size() > 1 ? subgroup_of(rest[1]) : nullptr;
    const Setting* only_setting =
        rest.size() > 2 && only_subgroup ? setting_of(*only_subgroup, rest[2]) : nullptr;
    if (!plan || (rest.size() > 1 && !only_subgroup) || (rest.size() > 2 && !only_setting)) {
      return printed(1, std::string(kDoesNotExist));
    }
    std::string out = fmt::format("{}: {}  ({})\r\n", labels_.scheme, *plan, plan_name(*plan));
    for (const auto& p : kPlans) {
      if (p.guid == *plan) out += fmt::format("  {}: {}\r\n", labels_.alias, p.alias);
    }
    for (const auto& subgroup : kSubgroups) {
      if (only_subgroup && only_subgroup != &subgroup) continue;
      out += fmt::format("  {}: {}  ({})\r\n", labels_.subgroup, subgroup.guid, subgroup.name);
      if (!subgroup.alias.empty())
        out += fmt::format("    {}: {}\r\n", labels_.alias, subgroup.alias);
      for (const auto& setting : settings()) {
        if (setting.subgroup != subgroup.guid) continue;
        if (only_setting && only_setting != &setting) continue;
        out += setting_text(*plan, setting);
      }
    }
    return printed(0, out);
  }

  Execution hibernate(const std::vector<std::string>& rest) {
    if (rest.size() != 1) return printed(1, std::string(kInvalidParameters));
    const std::string word = to_lower(rest[0]);
    const bool on = word == "on";
    if (!on && word != "off") return printed(1, std::string(kInvalidParameters));
    if (!session_.admin) return printed(1, std::string(kHibernateDenied));
    (void)store_.write(Hive::local_machine, kPowerKey, "HibernateEnabled", RegValue::dword(on));
    return finished(0, "");
  }

  Execution list() const {
    std::string out =
        "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n";
    const std::string active = active_plan();
    const auto plans = store_.subkeys(Hive::local_machine, kPowerSchemesKey);
    for (const auto& guid : plans.value) {
      out += fmt::format("{}: {}  ({}){}\r\n", labels_.scheme, guid, plan_name(guid),
                         iequals(guid, active) ? " *" : "");
    }
    return printed(0, out);
  }

  const Session& session_;
  RegistryStore& store_;
  const Labels& labels_;
};

}  // namespace

std::string power_plan_key(std::string_view plan) {
  return fmt::format(R"({}\{})", kPowerSchemesKey, plan);
}

std::string power_value_key(std::string_view plan, std::string_view subgroup,
                            std::string_view setting) {
  return fmt::format(R"({}\{}\{}\{})", kPowerSchemesKey, plan, subgroup, setting);
}

Execution run_powercfg(const Session& session, const Invocation& invocation) {
  return PowerPlans(session).run(invocation.args);
}

}  // namespace sim

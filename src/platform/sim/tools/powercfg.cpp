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
#include "platform/sim/tools/powercfg_texts.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

// Error texts, in English only.
constexpr std::string_view kInvalidParameters = "Invalid Parameters -- try \"/?\" for help\r\n";
constexpr std::string_view kDoesNotExist =
    "The power scheme, subgroup or setting specified does not exist.\r\n";
constexpr std::string_view kHibernateDenied =
    "You do not have permission to enable or disable the Hibernate feature.\r\n";

struct Plan {
  std::string_view guid;
  std::string_view alias;
};

// In the order of the texts' plan names.
constexpr auto kPlans = std::to_array<Plan>({
    {kBalancedPlan, "SCHEME_BALANCED"},
    {kHighPerformancePlan, "SCHEME_MIN"},
    {kPowerSaverPlan, "SCHEME_MAX"},
});

struct Subgroup {
  std::string_view guid;
  std::string_view alias;  // empty: Windows has none
};

// In the order Windows lists them, which is also the order of the texts' subgroup names.
constexpr auto kSubgroups = std::to_array<Subgroup>({
    {"0012ee47-9041-4b5d-9b77-535fba8b1442", "SUB_DISK"},
    {"19cbb8fa-5279-450e-9fac-8a3d5fedd0c1", ""},
    {"238c9fa8-0aad-41ed-83f4-97be242c8f20", "SUB_SLEEP"},
    {"2a737441-1930-4402-8d77-b2bebba308a3", ""},
    {"501a4d13-42af-4429-9fd1-a8218c268e20", "SUB_PCIEXPRESS"},
    {"54533251-82be-4824-96c1-47b60b740d00", "SUB_PROCESSOR"},
    {"7516b95f-f776-4464-8c53-06167f40cc99", "SUB_VIDEO"},
});
static_assert(kSubgroups.size() == kPowerSubgroupCount);

// A setting offers either named choices (their index is the value) or a numeric range.
struct Setting {
  std::string_view subgroup;
  std::string_view guid;
  std::string_view alias;
  std::size_t choices = 0;
  std::uint32_t maximum = 0;  // ranges start at 0 and step by 1
  bool in_seconds = false;    // else a percentage
};

// In the order of the texts' setting names.
constexpr auto kSettings = std::to_array<Setting>({
    {"0012ee47-9041-4b5d-9b77-535fba8b1442", "6738e2c4-e8a5-4a42-b16a-e040e769756e", "DISKIDLE", 0,
     0xFFFFFFFF, true},
    {"19cbb8fa-5279-450e-9fac-8a3d5fedd0c1", "12bbebe6-58d6-4636-95bb-3217ef867c1a", "", 4},
    {"238c9fa8-0aad-41ed-83f4-97be242c8f20", "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", "STANDBYIDLE",
     0, 0xFFFFFFFF, true},
    {"238c9fa8-0aad-41ed-83f4-97be242c8f20", "9d7815a6-7ee4-497e-8888-515a05f02364",
     "HIBERNATEIDLE", 0, 0xFFFFFFFF, true},
    {"2a737441-1930-4402-8d77-b2bebba308a3", "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", "", 2},
    {"501a4d13-42af-4429-9fd1-a8218c268e20", "ee12f906-d277-404b-b6da-e5fa1a576df5", "ASPM", 3},
    {"54533251-82be-4824-96c1-47b60b740d00", "12a0ab44-fe28-4fa9-b3bd-4b64f44960a6",
     "PERFDECTHRESHOLD", 0, 100},
    {"54533251-82be-4824-96c1-47b60b740d00", "893dee8e-2bef-41e0-89c6-b55d0929964c",
     "PROCTHROTTLEMIN", 0, 100},
    {"54533251-82be-4824-96c1-47b60b740d00", "bc5038f7-23e0-4960-96da-33abaf5935ec",
     "PROCTHROTTLEMAX", 0, 100},
    {"7516b95f-f776-4464-8c53-06167f40cc99", "3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e", "VIDEOIDLE", 0,
     0xFFFFFFFF, true},
});
static_assert(kSettings.size() == kPowerSettingCount);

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
      : session_(session),
        store_(session.parts.store),
        texts_(texts_for(session, "powercfg", power_texts())),
        labels_(texts_.labels) {}

  Execution run(const std::vector<std::string>& args) {
    if (args.size() < 2) return failed(kInvalidParameters);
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
    return failed(kInvalidParameters);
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
    for (std::size_t i = 0; i < kPlans.size(); ++i) {
      if (kPlans[i].guid == guid) return std::string(texts_.plans[i]);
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
    for (const auto& setting : kSettings) {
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

  // "{label}: {value}" with the display language's colon.
  [[nodiscard]] std::string field(std::string_view label, std::string_view value) const {
    return fmt::format("{}{}{}", label, texts_.colon, value);
  }

  // "{label}: {guid}  ({name})", the line that opens a plan, subgroup or setting.
  [[nodiscard]] std::string heading(std::string_view label, std::string_view guid,
                                    std::string_view name) const {
    return field(label, fmt::format("{}  ({})", guid, name));
  }

  // The text in the OEM code page, as powercfg writes it into a pipe.
  [[nodiscard]] Execution printed(const std::string& utf8) const {
    return finished(0, to_oem(session_, utf8));
  }

  // The simulator has powercfg's error texts in English only.
  [[nodiscard]] Execution failed(std::string_view text) const {
    const auto language = display_language(session_);
    if (language != ToolLanguage::english) note_language_fallback(session_, "powercfg errors");
    return finished(1, std::string(text));
  }

  Execution get_active() const {
    const std::string plan = active_plan();
    return printed(heading(labels_.scheme, plan, plan_name(plan)) + "\r\n");
  }

  Execution set_active(const std::vector<std::string>& rest) {
    if (rest.size() != 1) return failed(kInvalidParameters);
    const auto plan = plan_of(rest[0]);
    if (!plan) return failed(kDoesNotExist);
    (void)store_.write(Hive::local_machine, kPowerSchemesKey, "ActivePowerScheme",
                       RegValue::sz(*plan));
    return finished(0, "");
  }

  Execution change(const std::vector<std::string>& rest) {
    if (rest.size() != 2) return failed(kInvalidParameters);
    const auto minutes = parse_index(rest[1]);
    const auto* timeout = std::find_if(kTimeouts.begin(), kTimeouts.end(),
                                       [&](const Timeout& t) { return iequals(t.name, rest[0]); });
    if (!minutes || timeout == kTimeouts.end()) return failed(kInvalidParameters);
    const auto* subgroup = subgroup_of(timeout->subgroup);
    write_index(active_plan(), *setting_of(*subgroup, timeout->setting), timeout->ac,
                *minutes * 60);
    return finished(0, "");
  }

  Execution set_value_index(const std::vector<std::string>& rest, bool ac) {
    if (rest.size() != 4) return failed(kInvalidParameters);
    const auto plan = plan_of(rest[0]);
    const Subgroup* subgroup = subgroup_of(rest[1]);
    const Setting* setting = subgroup ? setting_of(*subgroup, rest[2]) : nullptr;
    if (!plan || !setting) return failed(kDoesNotExist);
    const auto index = parse_index(rest[3]);
    const std::uint32_t limit =
        setting->choices == 0 ? setting->maximum : static_cast<std::uint32_t>(setting->choices - 1);
    if (!index || *index > limit) return failed(kInvalidParameters);
    write_index(*plan, *setting, ac, *index);
    return finished(0, "");
  }

  std::string setting_text(std::string_view plan, const Setting& setting) const {
    const auto number = static_cast<std::size_t>(&setting - kSettings.data());
    const PowerSettingTexts& names = texts_.settings[number];
    std::string out = "    " + heading(labels_.setting, setting.guid, names.name) + "\r\n";
    if (!setting.alias.empty()) out += "      " + field(labels_.alias, setting.alias) + "\r\n";
    if (setting.choices == 0) {
      out += "      " + field(labels_.minimum, "0x00000000") + "\r\n";
      out += "      " + field(labels_.maximum, fmt::format("0x{:08x}", setting.maximum)) + "\r\n";
      out += "      " + field(labels_.increment, "0x00000001") + "\r\n";
      out += "      " + field(labels_.units, setting.in_seconds ? texts_.seconds : "%") + "\r\n";
    }
    for (std::size_t i = 0; i < setting.choices; ++i) {
      out += "      " + field(labels_.choice_index, fmt::format("{:03}", i)) + "\r\n";
      out += "      " + field(labels_.choice_name, names.choices[i]) + "\r\n";
    }
    out += "    " + field(labels_.ac, fmt::format("0x{:08x}", value_index(plan, setting, true)));
    out +=
        "\r\n    " + field(labels_.dc, fmt::format("0x{:08x}", value_index(plan, setting, false)));
    return out + "\r\n\r\n";
  }

  Execution query(const std::vector<std::string>& rest) const {
    if (rest.size() > 3) return failed(kInvalidParameters);
    const auto plan = plan_of(rest.empty() ? std::string_view("SCHEME_CURRENT") : rest[0]);
    const Subgroup* only_subgroup = rest.size() > 1 ? subgroup_of(rest[1]) : nullptr;
    const Setting* only_setting =
        rest.size() > 2 && only_subgroup ? setting_of(*only_subgroup, rest[2]) : nullptr;
    if (!plan || (rest.size() > 1 && !only_subgroup) || (rest.size() > 2 && !only_setting)) {
      return failed(kDoesNotExist);
    }
    std::string out = heading(labels_.scheme, *plan, plan_name(*plan)) + "\r\n";
    for (const auto& p : kPlans) {
      if (p.guid == *plan) out += "  " + field(labels_.alias, p.alias) + "\r\n";
    }
    for (std::size_t i = 0; i < kSubgroups.size(); ++i) {
      const Subgroup& subgroup = kSubgroups[i];
      if (only_subgroup && only_subgroup != &subgroup) continue;
      out += "  " + heading(labels_.subgroup, subgroup.guid, texts_.subgroups[i]) + "\r\n";
      if (!subgroup.alias.empty()) out += "    " + field(labels_.alias, subgroup.alias) + "\r\n";
      for (const auto& setting : kSettings) {
        if (setting.subgroup != subgroup.guid) continue;
        if (only_setting && only_setting != &setting) continue;
        out += setting_text(*plan, setting);
      }
    }
    return printed(out);
  }

  Execution hibernate(const std::vector<std::string>& rest) {
    if (rest.size() != 1) return failed(kInvalidParameters);
    const std::string word = to_lower(rest[0]);
    const bool on = word == "on";
    if (!on && word != "off") return failed(kInvalidParameters);
    if (!session_.admin) return failed(kHibernateDenied);
    (void)store_.write(Hive::local_machine, kPowerKey, "HibernateEnabled", RegValue::dword(on));
    return finished(0, "");
  }

  // The heading of this list stays English: the simulator has no other wording for it.
  Execution list() const {
    std::string out =
        "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n";
    if (display_language(session_) != ToolLanguage::english) {
      note_language_fallback(session_, "powercfg /list");
    }
    const std::string active = active_plan();
    const auto plans = store_.subkeys(Hive::local_machine, kPowerSchemesKey);
    for (const auto& guid : plans.value) {
      out += heading(labels_.scheme, guid, plan_name(guid)) + (iequals(guid, active) ? " *" : "") +
             "\r\n";
    }
    return printed(out);
  }

  const Session& session_;
  RegistryStore& store_;
  const PowerTexts& texts_;
  const PowerLabels& labels_;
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

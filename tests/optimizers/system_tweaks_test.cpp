// Every power, memory, service, disk, privacy and Full Optimize system tweak on the simulated
// PC, and how applying or restoring one changes what the others' probes read.
#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizers/system_tweak_cases.h"
#include "platform/sim/state/power_schemes.h"
#include "platform/sim/text.h"
#include "test_support/engine_fixture.h"

namespace test_support {
void PrintTo(const SystemTweakCase& c, std::ostream* os) { *os << c.key; }
}  // namespace test_support

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using test_support::Before;
using test_support::row_of;
using test_support::system_tweak_cases;
using test_support::SystemTweakCase;

using Snapshot = std::map<std::string, RegValue>;

void flatten(const sim::RegKeyData& key, const std::string& path, Snapshot& out) {
  for (const auto& value : key.values) out[sim::to_lower(path + "\\" + value.name)] = value.value;
  for (const auto& sub : key.keys) flatten(sub, path + "\\" + sub.name, out);
}

// Every value of both hives, by "HKLM\key\value" in lower case.
Snapshot snapshot(sim::Machine& machine) {
  Snapshot out;
  flatten(machine.raw_registry().export_hive(Hive::local_machine), "HKLM", out);
  flatten(machine.raw_registry().export_hive(Hive::current_user), "HKCU", out);
  return out;
}

// The names of the values that differ between two snapshots, those in `ignored` left out.
std::set<std::string> differences(const Snapshot& a, const Snapshot& b,
                                  const std::vector<std::string>& ignored) {
  std::set<std::string> skip;
  for (const auto& name : ignored) skip.insert(sim::to_lower(name));
  std::set<std::string> out;
  for (const auto& [name, value] : a) {
    const auto it = b.find(name);
    if ((it == b.end() || it->second != value) && !skip.contains(name)) out.insert(name);
  }
  for (const auto& [name, value] : b) {
    if (!a.contains(name) && !skip.contains(name)) out.insert(name);
  }
  return out;
}

// A fresh simulated PC of its own with an engine on it.
struct Rig {
  explicit Rig(bool admin, platform::VersionNumbers version = sim::kWindows11_23H2) {
    machine = sim::Machine::fresh({.sandbox = sandbox.path()});
    machine->set_version(version);
    machine->set_admin(admin);
    windows_version = std::make_unique<utils::WindowsVersion>(machine->system());
    engine = std::make_unique<Torvane>(*machine, *windows_version);
  }
  ~Rig() {
    machine->set_prompt({sim::PromptAnswer::decline});
    (void)engine->_flush_elevated_operations();
  }

  void prepare(Before before) {
    if (before == Before::high_performance_active) {
      (void)machine->raw_registry().write(Hive::local_machine, sim::kPowerSchemesKey,
                                          "ActivePowerScheme",
                                          RegValue::sz(std::string(sim::kHighPerformancePlan)));
    }
  }
  bool probe(std::string_view key) { return row_of(key).probe(*engine); }
  bool probe_as_admin(std::string_view key) {
    const bool admin = machine->is_admin();
    machine->set_admin(true);
    const bool in_force = probe(key);
    machine->set_admin(admin);
    return in_force;
  }
  bool apply(std::string_view key) { return row_of(key).applier(*engine); }
  bool restore(std::string_view key) { return row_of(key).restorer(*engine); }
  std::optional<RegValue> read(const test_support::Kept& kept) {
    return utils::read_registry(machine->raw_registry(), kept.hive, kept.path, kept.name);
  }

  test_support::Sandbox sandbox;
  std::unique_ptr<sim::Machine> machine;
  std::unique_ptr<utils::WindowsVersion> windows_version;
  std::unique_ptr<Torvane> engine;
};

std::vector<std::string> queued_write_names() {
  std::vector<std::string> names;
  for (const auto& write : SystemAccess::pending_elevated().writes)
    names.push_back(write.value_name);
  return names;
}

class SystemTweaksTest : public ::testing::TestWithParam<SystemTweakCase> {};

TEST_P(SystemTweaksTest, AppliesAndRestoresAsAdministratorAndAfterOneAcceptedPrompt) {
  const SystemTweakCase& c = GetParam();
  Rig admin(true);
  admin.prepare(c.before);
  EXPECT_EQ(admin.probe(c.key), c.stock_in_force) << "fresh Windows 11";
  EXPECT_TRUE(admin.apply(c.key));
  EXPECT_TRUE(admin.probe(c.key)) << "after apply";
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
  const Snapshot applied = snapshot(*admin.machine);
  EXPECT_TRUE(admin.restore(c.key));
  EXPECT_FALSE(admin.probe(c.key)) << "after restore";
  for (const auto& kept : c.after_restore) EXPECT_EQ(admin.read(kept), kept.value) << kept.name;
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
  const Snapshot restored = snapshot(*admin.machine);

  Rig user(false);
  user.prepare(c.before);
  EXPECT_TRUE(user.apply(c.key));
  EXPECT_EQ(SystemAccess::pending_elevated().cmds, c.queued_cmds);
  EXPECT_EQ(queued_write_names(), c.queued_writes);
  EXPECT_TRUE(SystemAccess::pending_elevated().scripts.empty());
  EXPECT_TRUE(user.engine->_flush_elevated_operations());
  EXPECT_LE(user.machine->prompts_shown(), 1);
  EXPECT_THAT(differences(applied, snapshot(*user.machine), c.user_unreached), ::testing::IsEmpty())
      << "apply";
  EXPECT_TRUE(user.probe_as_admin(c.key));

  EXPECT_TRUE(user.restore(c.key));
  EXPECT_TRUE(user.engine->_flush_elevated_operations());
  EXPECT_THAT(differences(restored, snapshot(*user.machine), c.user_unreached),
              ::testing::IsEmpty())
      << "restore";
  EXPECT_FALSE(user.probe_as_admin(c.key));
}

INSTANTIATE_TEST_SUITE_P(EveryTweak, SystemTweaksTest, ::testing::ValuesIn(system_tweak_cases()),
                         [](const auto& info) { return info.param.key; });

TEST(SystemTweakTables, EveryRowOfTheFourFamiliesHasACase) {
  std::set<std::string> covered;
  for (const auto& c : system_tweak_cases()) covered.insert(c.key);
  const std::vector<std::string> keys = {"quick_power",
                                         "quick_prefetch",
                                         "quick_advertising",
                                         "quick_feedback",
                                         "quick_notifications",
                                         "privacy_cortana",
                                         "power_advanced",
                                         "power_usb",
                                         "memory_compression",
                                         "services_search_indexing",
                                         "services_unnecessary",
                                         "services_telemetry",
                                         "services_location_sensors",
                                         "services_phone_mobile",
                                         "services_misc",
                                         "disk_ssd",
                                         "disk_hibernation",
                                         "system_priority_boost",
                                         "system_scheduled_tasks",
                                         "system_autologgers",
                                         "services_diagnostic",
                                         "system_shutdown_speed",
                                         "disk_ntfs_advanced",
                                         "system_bcd_tweaks",
                                         "privacy_content_delivery",
                                         "gpu_tdr",
                                         "memory_svchost_split",
                                         "disable_search",
                                         "disable_remote_services",
                                         "disable_network_services",
                                         "services_print_spooler"};
  for (const auto& key : keys) {
    EXPECT_TRUE(covered.contains(key)) << key;
    EXPECT_NO_THROW((void)row_of(key)) << key;
  }
}

// Applying and then restoring one tweak on a fresh machine, and the other probes each step
// turns over.
struct Coupling {
  std::string key;
  std::set<std::string> flipped_by_apply;
  std::set<std::string> flipped_by_restore;
};

TEST(SystemTweakCouplings, ApplyingOrRestoringOneTweakTurnsOverTheProbesItShares) {
  const std::vector<Coupling> matrix = {
      {"quick_power", {"power_advanced"}, {"power_advanced"}},
      {"quick_prefetch", {"services_unnecessary"}, {"services_unnecessary"}},
      {"services_unnecessary", {"quick_prefetch", "services_misc"}, {}},
      {"services_search_indexing", {"disable_search", "privacy_cortana"}, {"disable_search"}},
      {"disable_search", {"services_search_indexing"}, {"services_search_indexing"}},
      {"services_telemetry", {}, {"services_diagnostic"}},
      {"quick_animations", {"system_shutdown_speed"}, {"system_shutdown_speed"}},
      {"system_shutdown_speed", {}, {}},
      {"privacy_content_delivery", {}, {}},
  };
  std::vector<std::string> watched = {"quick_animations"};
  for (const auto& c : system_tweak_cases()) watched.push_back(c.key);
  const auto probe_all = [&](Rig& rig) {
    std::map<std::string, bool> states;
    for (const auto& key : watched) states[key] = rig.probe(key);
    return states;
  };
  const auto flipped = [](const std::map<std::string, bool>& before,
                          const std::map<std::string, bool>& after, const std::string& self) {
    std::set<std::string> out;
    for (const auto& [key, state] : before) {
      if (key != self && after.at(key) != state) out.insert(key);
    }
    return out;
  };
  for (const auto& c : matrix) {
    SCOPED_TRACE(c.key);
    Rig rig(true);
    const auto fresh = probe_all(rig);
    ASSERT_TRUE(rig.apply(c.key));
    const auto applied = probe_all(rig);
    EXPECT_EQ(flipped(fresh, applied, c.key), c.flipped_by_apply) << "apply";
    ASSERT_TRUE(rig.restore(c.key));
    EXPECT_EQ(flipped(applied, probe_all(rig), c.key), c.flipped_by_restore) << "restore";
  }
}

}  // namespace
}  // namespace optimizers

// The power plan tweaks against powercfg's localised output and a machine without the High
// Performance plan, and the prefetch probe's two ways of reading in force.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/state/power_schemes.h"
#include "test_support/engine_fixture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kPrefetch =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
constexpr const char* kSysMain = R"(SYSTEM\CurrentControlSet\Services\SysMain)";

class PowerMemoryTweaksTest : public test_support::EngineTest {
 protected:
  void set_raw(Hive hive, const std::string& path, const std::string& name, RegValue value) {
    ASSERT_EQ(machine_->raw_registry().write(hive, path, name, value), platform::RegStatus::ok);
  }
};

struct LanguageCase {
  std::uint16_t langid;
  const char* ac_line;  // how the output names the plugged-in value
  bool recognised;
};

TEST_F(PowerMemoryTweaksTest, PlugedInValueIsReadFromEnglishAndSpanishOutputOnly) {
  ASSERT_TRUE(engine_->_set_high_performance());
  ASSERT_TRUE(engine_->_optimize_advanced_power_settings());
  ASSERT_TRUE(engine_->_configure_usb_power_management());
  const LanguageCase cases[] = {{0x0409, "Current AC Power Setting Index", true},
                                {0x0C0A, "de corriente alterna actual", true},
                                {0x0407, "Aktueller Wechselstrom-Einstellungsindex", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ac_line);
    machine_->set_ui_language(c.langid);
    const auto query = machine_->processes().run(
        {"powercfg", "/query", std::string(POWER_PLAN_HIGH_PERFORMANCE),
         "501a4d13-42af-4429-9fd1-a8218c268e20", "ee12f906-d277-404b-b6da-e5fa1a576df5"},
        TIMEOUT_SHORT);
    ASSERT_TRUE(query);
    EXPECT_THAT(query.output->out, HasSubstr(c.ac_line));
    EXPECT_TRUE(engine_->_is_high_performance_active());
    EXPECT_EQ(engine_->_is_advanced_power_optimized(), c.recognised);
    EXPECT_EQ(engine_->_is_usb_power_optimized(), c.recognised);
  }
  machine_->set_ui_language(0x0C0A);
  ASSERT_TRUE(engine_->_restore_usb_power_management());
  EXPECT_FALSE(engine_->_is_usb_power_optimized()) << "a Spanish value of 1 is read as 1";
}

TEST_F(PowerMemoryTweaksTest, MachineWithoutHighPerformanceFailsEveryPowerTweak) {
  ASSERT_EQ(machine_->raw_registry().delete_tree(Hive::local_machine,
                                                 sim::power_plan_key(sim::kHighPerformancePlan)),
            platform::RegStatus::ok);
  OptionsRecord quick;
  quick.values = engine_->get_quick_optimize_states();
  quick.values["quick_power"] = true;
  EXPECT_THAT(engine_->quick_optimize_bidirectional(quick).errors,
              Contains("Setting High Performance power plan..."));
  EXPECT_FALSE(engine_->_is_high_performance_active());

  OptionsRecord full;
  full.values = engine_->get_full_optimize_states();
  EXPECT_FALSE(full.values["power_usb"]) << "no High Performance value to read";
  full.values["power_advanced"] = true;
  full.values["power_usb"] = true;
  const auto result = engine_->full_optimize_bidirectional(full);
  EXPECT_THAT(result.errors, Contains("Optimizing advanced power settings..."));
  EXPECT_THAT(result.errors, Contains("Configuring USB power management..."));
  EXPECT_FALSE(engine_->_is_usb_power_optimized());
  EXPECT_FALSE(SystemAccess::has_pending_elevated()) << "power commands are never queued";
}

TEST_F(PowerMemoryTweaksTest, AdvancedPowerReadsInForceOnlyWhileHighPerformanceIsActive) {
  ASSERT_TRUE(engine_->_optimize_advanced_power_settings());
  EXPECT_FALSE(engine_->_is_advanced_power_optimized()) << "Balanced is active";
  ASSERT_TRUE(engine_->_set_high_performance());
  EXPECT_TRUE(engine_->_is_advanced_power_optimized());
  ASSERT_TRUE(engine_->_restore_balanced_power());
  EXPECT_FALSE(engine_->_is_advanced_power_optimized());
  EXPECT_TRUE(engine_->_is_usb_power_optimized()) << "read whatever plan is active";
}

struct PrefetchState {
  std::optional<std::uint32_t> superfetch;
  std::uint32_t sysmain_start;
  bool in_force;
};

TEST_F(PowerMemoryTweaksTest, PrefetchReadsInForceBySuperfetchOffOrSysMainDisabled) {
  machine_->set_admin(true);
  const PrefetchState cases[] = {{std::nullopt, 2, false},
                                 {3, 2, false},
                                 {3, 4, true},
                                 {0, 2, true},
                                 {std::nullopt, 3, false}};
  for (const auto& c : cases) {
    if (c.superfetch) {
      set_raw(Hive::local_machine, kPrefetch, "EnableSuperfetch", RegValue::dword(*c.superfetch));
    } else {
      (void)machine_->raw_registry().delete_value(Hive::local_machine, kPrefetch,
                                                  "EnableSuperfetch");
    }
    set_raw(Hive::local_machine, kSysMain, "Start", RegValue::dword(c.sysmain_start));
    EXPECT_EQ(engine_->_is_prefetch_optimized(), c.in_force)
        << c.superfetch.value_or(99) << "/" << c.sysmain_start;
  }
}

TEST_F(PowerMemoryTweaksTest, MemoryAgentFailureLeavesTheRegistryTweakInForce) {
  // Disabled and stopped, SysMain refuses the memory agent's change.
  machine_->set_admin(true);
  ASSERT_TRUE(engine_->_optimize_prefetch_superfetch());
  EXPECT_TRUE(engine_->_disable_memory_compression());
  EXPECT_TRUE(engine_->_is_memory_compression_disabled());
  EXPECT_EQ(read(Hive::local_machine, R"(SYSTEM\CurrentControlSet\Services\SysMain\Parameters)",
                 "MemoryCompression"),
            RegValue::dword(1));
  EXPECT_THAT(SystemAccess::pending_elevated().scripts, IsEmpty());
}

}  // namespace
}  // namespace optimizers

// The power plan tweaks against powercfg's localised output and a machine without the High
// Performance plan, and the prefetch probe's two ways of reading in force.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/state/power_schemes.h"
#include "test_support/display_languages.h"
#include "test_support/engine_fixture.h"
#include "test_support/log_capture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using ::testing::Contains;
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

constexpr const char* kPciExpress = "501a4d13-42af-4429-9fd1-a8218c268e20";
constexpr const char* kLinkPower = "ee12f906-d277-404b-b6da-e5fa1a576df5";
constexpr const char* kUsbSubgroup = "2a737441-1930-4402-8d77-b2bebba308a3";
constexpr const char* kUsbSuspend = "48e6b7a6-50f5-4782-a5d4-53bb8f07e226";

TEST_F(PowerMemoryTweaksTest, PluggedInValuesReadTheSameInEveryDisplayLanguage) {
  ASSERT_TRUE(engine_->_set_high_performance());
  for (const auto language : test_support::kDisplayLanguages) {
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    // Stock: link power management off on AC (1 on DC), selective suspend on both.
    EXPECT_TRUE(engine_->_is_advanced_power_optimized());
    EXPECT_FALSE(engine_->_is_usb_power_optimized()) << "its DC value is 1 as well";
    ASSERT_TRUE(engine_->_configure_usb_power_management());
    EXPECT_TRUE(engine_->_is_usb_power_optimized()) << "AC 0, DC still 1";
    ASSERT_TRUE(engine_->_restore_advanced_power_settings());
    EXPECT_FALSE(engine_->_is_advanced_power_optimized()) << "AC 2";
    ASSERT_TRUE(engine_->_optimize_advanced_power_settings());
    ASSERT_TRUE(engine_->_restore_usb_power_management());
    EXPECT_FALSE(engine_->_is_usb_power_optimized());
    EXPECT_THAT(machine_->language_fallbacks(), IsEmpty()) << "powercfg spoke the language";
  }
}

TEST_F(PowerMemoryTweaksTest, UsbProbeReadsSelectiveSuspendNotTheWirelessAdapter) {
  const auto ac_of = [&](const char* subgroup, const char* setting) {
    return read(Hive::local_machine,
                std::string(sim::kPowerSchemesKey) + "\\" + std::string(sim::kHighPerformancePlan) +
                    "\\" + subgroup + "\\" + setting,
                "ACSettingIndex");
  };
  const auto wireless_before =
      ac_of("19cbb8fa-5279-450e-9fac-8a3d5fedd0c1", "12bbebe6-58d6-4636-95bb-3217ef867c1a");
  EXPECT_FALSE(engine_->_is_usb_power_optimized()) << "stock Windows suspends USB devices";
  ASSERT_TRUE(engine_->_configure_usb_power_management());
  EXPECT_EQ(ac_of(kUsbSubgroup, kUsbSuspend), RegValue::dword(0));
  EXPECT_EQ(ac_of("19cbb8fa-5279-450e-9fac-8a3d5fedd0c1", "12bbebe6-58d6-4636-95bb-3217ef867c1a"),
            wireless_before);
  ASSERT_TRUE(engine_->_restore_usb_power_management());
  EXPECT_EQ(ac_of(kUsbSubgroup, kUsbSuspend), RegValue::dword(1));
}

TEST_F(PowerMemoryTweaksTest, UsbValueIsLoggedInHexadecimal) {
  const test_support::LogCapture log("optimizers.optimizer");
  ASSERT_TRUE(machine_->raw_registry().write(Hive::local_machine,
                                             std::string(sim::kPowerSchemesKey) + "\\" +
                                                 std::string(sim::kHighPerformancePlan) + "\\" +
                                                 kUsbSubgroup + "\\" + kUsbSuspend,
                                             "ACSettingIndex",
                                             RegValue::dword(26)) == platform::RegStatus::ok);
  EXPECT_FALSE(engine_->_is_usb_power_optimized());
  EXPECT_TRUE(log.has("USB power value: 0x1a, optimized: False"));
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
  ASSERT_TRUE(engine_->_configure_usb_power_management());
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

// The registry-only privacy and Full Optimize system tweaks against the real registry of the
// machine the test runs on (a fresh Wine prefix in the test run).
#include <algorithm>

#include <gtest/gtest.h>

#include "optimizers/optimizer.h"
#include "optimizers/system_tweak_cases.h"
#include "platform/win32/machine.h"
#include "test_support/log_capture.h"
#include "test_support/switch_rows.h"
#include "utils/registry.h"
#include "utils/windows_version.h"

namespace optimizers {
namespace {

TEST(Win32SystemTweaks, EachRegistryTweakAppliesAndRestoresOnTheRealRegistry) {
  win32::Machine machine;
  utils::WindowsVersion version(machine.system());
  Torvane engine(machine, version);
  ASSERT_TRUE(engine._is_admin()) << "the test prefix runs with administrator rights";
  ASSERT_TRUE(machine.system().total_physical_memory());

  int ran = 0;
  for (const auto& c : test_support::system_tweak_cases()) {
    if (!c.registry_only) continue;
    SCOPED_TRACE(c.key);
    ++ran;
    const SwitchRow& row = test_support::row_of(c.key);
    EXPECT_TRUE(row.applier(engine));
    EXPECT_TRUE(row.probe(engine));
    EXPECT_TRUE(row.restorer(engine));
    EXPECT_FALSE(row.probe(engine));
    for (const auto& kept : c.after_restore) {
      EXPECT_EQ(utils::read_registry(machine.registry(), kept.hive, kept.path, kept.name),
                kept.value)
          << kept.name;
    }
  }
  EXPECT_GT(ran, 0);
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

TEST(Win32SystemTweaks, UsbPowerWithoutPowercfgLogsAndReadsNotInForce) {
  win32::Machine machine;
  utils::WindowsVersion version(machine.system());
  Torvane engine(machine, version);
  const test_support::LogCapture log("optimizers.optimizer");
  EXPECT_FALSE(engine._configure_usb_power_management()) << "Wine has no powercfg";
  EXPECT_FALSE(engine._is_usb_power_optimized());
  EXPECT_TRUE(std::ranges::any_of(log.lines(), [](const std::string& line) {
    return line.starts_with("USB power check failed: ");
  }));
  EXPECT_FALSE(engine._restore_usb_power_management());
  EXPECT_FALSE(SystemAccess::has_pending_elevated()) << "power commands are never queued";
}

}  // namespace
}  // namespace optimizers

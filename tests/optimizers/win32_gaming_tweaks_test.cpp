// The gaming and desktop tweaks against the real registry of the machine the test runs on (a
// fresh Wine prefix in the test run).
#include <gtest/gtest.h>

#include "optimizers/gaming_tweak_cases.h"
#include "optimizers/optimizer.h"
#include "platform/win32/machine.h"
#include "test_support/switch_rows.h"
#include "utils/registry.h"
#include "utils/windows_version.h"

namespace optimizers {
namespace {

TEST(Win32GamingTweaks, EachTweakAppliesAndRestoresOnTheRealRegistry) {
  win32::Machine machine;
  utils::WindowsVersion version(machine.system());
  Torvane engine(machine, version);
  ASSERT_TRUE(engine._is_admin()) << "the test prefix runs with administrator rights";

  for (const auto& c : test_support::gaming_tweak_cases()) {
    SCOPED_TRACE(c.key);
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
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

}  // namespace
}  // namespace optimizers

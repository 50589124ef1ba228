// The registry-only network, Copilot and Recall tweaks against the real registry of the machine
// the test runs on (a fresh Wine prefix in the test run).
#include <gtest/gtest.h>

#include "optimizers/optimizer.h"
#include "platform/win32/machine.h"
#include "test_support/switch_rows.h"
#include "utils/windows_version.h"

namespace optimizers {
namespace {

TEST(Win32NetworkTweaks, RegistryTweaksApplyAndRestoreOnTheRealRegistry) {
  win32::Machine machine;
  utils::WindowsVersion version(machine.system());
  Torvane engine(machine, version);
  ASSERT_TRUE(engine._is_admin()) << "the test prefix runs with administrator rights";

  for (const char* key :
       {"quick_nagle", "quick_tcp", "quick_network_throttling", "network_qos_gaming",
        "network_llmnr_netbios", "system_mmcss", "disable_copilot", "disable_recall"}) {
    SCOPED_TRACE(key);
    const SwitchRow& row = test_support::row_of(key);
    EXPECT_TRUE(row.applier(engine));
    EXPECT_TRUE(row.probe(engine));
    EXPECT_TRUE(row.restorer(engine));
    EXPECT_FALSE(row.probe(engine));
  }
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

}  // namespace
}  // namespace optimizers

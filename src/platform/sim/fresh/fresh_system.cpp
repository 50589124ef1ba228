/*
 * Writes the power plans, scheduled tasks, boot entry key and memory compression value of a new
 * machine into its registry store, and gives it one display adapter with load counters. Constant
 * tables hold most of the data and apply_fresh_system walks them, so changing a stock value means
 * changing a table row. The results of the registry writes are dropped, so a failed write goes
 * unreported.
 */
#include "platform/sim/fresh/fresh_system.h"

#include <array>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/machine.h"
#include "platform/sim/powershell/memory_agent.h"
#include "platform/sim/state/boot_settings.h"
#include "platform/sim/state/power_schemes.h"
#include "platform/sim/state/process_table.h"
#include "platform/sim/state/scheduled_tasks.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

// A plan's position in kStockPlans is also its column in the value arrays of StockPowerValue, so
// the row itself carries no index.
struct StockPlan {
  std::string_view guid;
  std::string_view name;
};

// The order must match the ac and dc columns. Swapping the first two rows alone would store
// Balanced's numbers under the High performance GUID. A fourth plan needs a fourth column first,
// since add_power_plans would otherwise read past the end of the three-element arrays.
constexpr auto kStockPlans = std::to_array<StockPlan>({
    {kBalancedPlan, "Balanced"},
    {kHighPerformancePlan, "High performance"},
    {kPowerSaverPlan, "Power saver"},
});

// One setting's plugged-in and battery values in each stock plan.
struct StockPowerValue {
  std::string_view subgroup;
  std::string_view setting;
  std::array<std::uint32_t, 3> ac;  // Balanced, High performance, Power saver
  // On battery; the columns follow the same plan order as ac.
  std::array<std::uint32_t, 3> dc;
};

// Traced for the last row: plan index 1, High performance, gets ACSettingIndex 900 and
// DCSettingIndex 600, while index 2, Power saver, gets 300 and 120.
constexpr auto kStockPowerValues = std::to_array<StockPowerValue>({
    // Hard disk, wireless adapter power saving, sleep, hibernate.
    {"0012ee47-9041-4b5d-9b77-535fba8b1442",
     "6738e2c4-e8a5-4a42-b16a-e040e769756e",
     {1200, 1200, 1200},
     {600, 600, 300}},
    {"19cbb8fa-5279-450e-9fac-8a3d5fedd0c1",
     "12bbebe6-58d6-4636-95bb-3217ef867c1a",
     {0, 0, 0},
     {2, 0, 3}},
    {"238c9fa8-0aad-41ed-83f4-97be242c8f20",
     "29f6c1db-86da-48c5-9fdb-f2b67b1f44da",
     {1800, 0, 900},
     {900, 1800, 600}},
    {"238c9fa8-0aad-41ed-83f4-97be242c8f20",
     "9d7815a6-7ee4-497e-8888-515a05f02364",
     {10800, 0, 10800},
     {10800, 10800, 10800}},
    // USB selective suspend.
    {"2a737441-1930-4402-8d77-b2bebba308a3",
     "48e6b7a6-50f5-4782-a5d4-53bb8f07e226",
     {1, 1, 1},
     {1, 1, 1}},
    // PCI Express link state power management.
    {"501a4d13-42af-4429-9fd1-a8218c268e20",
     "ee12f906-d277-404b-b6da-e5fa1a576df5",
     {1, 0, 2},
     {2, 1, 2}},
    // Processor: decrease threshold, minimum and maximum state.
    {"54533251-82be-4824-96c1-47b60b740d00",
     "12a0ab44-fe28-4fa9-b3bd-4b64f44960a6",
     {20, 20, 20},
     {20, 20, 20}},
    {"54533251-82be-4824-96c1-47b60b740d00",
     "893dee8e-2bef-41e0-89c6-b55d0929964c",
     {5, 100, 5},
     {5, 100, 5}},
    {"54533251-82be-4824-96c1-47b60b740d00",
     "bc5038f7-23e0-4960-96da-33abaf5935ec",
     {100, 100, 100},
     {100, 100, 70}},
    // Display off.
    {"7516b95f-f776-4464-8c53-06167f40cc99",
     "3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e",
     {600, 900, 300},
     {300, 600, 120}},
});

// The path is the full one from the root backslash; the flag goes to add_task unchanged.
struct StockTask {
  std::string_view path;
  bool enabled;
};

// Windows 11 no longer ships Application Experience\AitAgent.
constexpr auto kStockTasks = std::to_array<StockTask>({
    {R"(\Microsoft\Windows\Application Experience\Microsoft Compatibility Appraiser)", true},
    {R"(\Microsoft\Windows\Application Experience\ProgramDataUpdater)", true},
    {R"(\Microsoft\Windows\Application Experience\StartupAppTask)", true},
    {R"(\Microsoft\Windows\Customer Experience Improvement Program\Consolidator)", true},
    {R"(\Microsoft\Windows\Customer Experience Improvement Program\KernelCeipTask)", true},
    {R"(\Microsoft\Windows\Customer Experience Improvement Program\UsbCeip)", true},
    {R"(\Microsoft\Windows\Autochk\Proxy)", true},
    {R"(\Microsoft\Windows\Defrag\ScheduledDefrag)", true},
    {R"(\Microsoft\Windows\DiskDiagnostic\Microsoft-Windows-DiskDiagnosticDataCollector)", true},
    {R"(\Microsoft\Windows\DiskFootprint\Diagnostics)", true},
    {R"(\Microsoft\Windows\Power Efficiency Diagnostics\AnalyzeSystem)", true},
    {R"(\Microsoft\Windows\Feedback\Siuf\DmClient)", true},
    {R"(\Microsoft\Windows\Feedback\Siuf\DmClientOnScenarioDownload)", true},
    {R"(\Microsoft\Windows\Windows Error Reporting\QueueReporting)", true},
    {R"(\Microsoft\Windows\Maintenance\WinSAT)", true},
    {R"(\Microsoft\Windows\Maps\MapsUpdateTask)", true},
    {R"(\Microsoft\Windows\Maps\MapsToastTask)", true},
    {R"(\Microsoft\Windows\NetTrace\GatherNetworkInfo)", true},
    {R"(\Microsoft\Windows\PI\Sqm-Tasks)", true},
    {R"(\Microsoft\Windows\Diagnosis\Scheduled)", true},
});

// Writes a name for each plan and then both values of each setting, 60 numbers for three plans and
// ten settings, before it marks Balanced as active.
void add_power_plans(RegistryStore& store) {
  for (std::size_t plan = 0; plan < kStockPlans.size(); ++plan) {
    const auto guid = kStockPlans[plan].guid;
    (void)store.write(Hive::local_machine, power_plan_key(guid), "FriendlyName",
                      RegValue::sz(std::string(kStockPlans[plan].name)));
    for (const auto& v : kStockPowerValues) {
      // The key combines plan, subgroup and setting, so the same setting can differ between plans;
      // the mains and battery values share that key and differ only in value name.
      const std::string key = power_value_key(guid, v.subgroup, v.setting);
      (void)store.write(Hive::local_machine, key, "ACSettingIndex", RegValue::dword(v.ac[plan]));
      (void)store.write(Hive::local_machine, key, "DCSettingIndex", RegValue::dword(v.dc[plan]));
    }
  }
  (void)store.write(Hive::local_machine, kPowerSchemesKey, "ActivePowerScheme",
                    RegValue::sz(std::string(kBalancedPlan)));
}

// The 3D, copy and video engines of the one adapter as the desktop window manager and the
// shell use them.
std::vector<platform::GpuEngineCounter> stock_gpu_engines() {
  constexpr std::string_view kAdapter = "luid_0x00000000_0x0000D1A6_phys_0";
  constexpr std::uint32_t kDwmPid = 1296;
  // Builds a counter name such as pid_1296_luid_0x00000000_0x0000D1A6_phys_0_eng_0_engtype_3D. A
  // reader that wants the process or engine type finds both in that text.
  const auto engine = [&](std::uint32_t pid, int index, std::string_view type,
                          std::uint64_t percent) {
    return platform::GpuEngineCounter{
        fmt::format("pid_{}_{}_eng_{}_engtype_{}", pid, kAdapter, index, type), percent};
  };
  // An engine number has the same type for both processes (0 is 3D, 1 is Copy), because they share
  // one adapter. The loads add up to 5 percent.
  return {engine(kDwmPid, 0, "3D", 4), engine(kDwmPid, 1, "Copy", 0),
          engine(kDwmPid, 3, "VideoDecode", 0), engine(kExplorerPid, 0, "3D", 1),
          engine(kExplorerPid, 1, "Copy", 0)};
}

}  // namespace

void apply_fresh_system(Machine& machine) {
  machine.set_display_adapters({"NVIDIA GeForce RTX 4070"});
  machine.figures().set_gpu_engines(stock_gpu_engines());
  // The unguarded store takes these machine-wide values even when the machine was created with
  // admin off.
  auto& store = machine.raw_registry();
  add_power_plans(store);
  for (const auto& task : kStockTasks) add_task(store, task.path, task.enabled);
  (void)store.create_key(Hive::local_machine, kBootEntryKey);
  (void)store.write(Hive::local_machine, kMemoryAgentKey, "MemoryCompression", RegValue::dword(1));
}

}  // namespace sim

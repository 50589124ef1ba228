// The live statistics against the Windows backend, run under Wine.
#include <chrono>

#include <gtest/gtest.h>

#include "platform/win32/machine.h"
#include "test_support/busy_threads.h"
#include "utils/system_stats.h"

namespace utils {
namespace {

using namespace std::chrono_literals;

TEST(Win32SystemStats, ReadingsOfThisMachine) {
  win32::Machine machine;
  SystemStatsReader reader(machine.load(), machine.clock(), {});
  const auto first = reader.get_system_stats();
  EXPECT_EQ(first.cpu_percent, 0) << "no baseline yet";
  EXPECT_GT(first.memory_percent, 0);
  EXPECT_LE(first.memory_percent, 100);
  EXPECT_GT(first.memory_total_gb, 0);
  EXPECT_GT(first.disk_total_gb, 0);

  test_support::keep_processors_busy(2, 300ms);
  const auto second = reader.get_system_stats();
  EXPECT_GT(second.cpu_percent, 0);
  EXPECT_LE(second.cpu_percent, 100);
  EXPECT_GE(second.disk_percent, 0);
  EXPECT_LE(second.disk_percent, 100);
}

TEST(Win32SystemStats, WineHasNoSupportedGpu) {
  win32::Machine machine;
  GpuUsage gpu(machine);
  EXPECT_EQ(gpu._detect_gpu_type(), GpuKind::unsupported);
  EXPECT_EQ(gpu._get_gpu_usage(), std::nullopt);
}

}  // namespace
}  // namespace utils

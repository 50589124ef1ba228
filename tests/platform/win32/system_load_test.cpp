#include "platform/win32/system_load.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace win32 {
namespace {

TEST(SystemLoadTest, ProcessorTimesGrowAndIdleIsPartOfTheTotal) {
  SystemLoad load;
  const auto before = load.cpu_times();
  ASSERT_TRUE(before.has_value());
  EXPECT_LE(before->idle, before->total);
  // Keep a processor busy until the counters move on (they tick every 10-16 ms).
  std::optional<platform::CpuTimes> after;
  const ULONGLONG start = ::GetTickCount64();
  do {
    after = load.cpu_times();
  } while (after && after->total == before->total && ::GetTickCount64() - start < 2000);
  ASSERT_TRUE(after.has_value());
  EXPECT_GT(after->total, before->total);
  EXPECT_GE(after->idle, before->idle);
  EXPECT_LE(after->idle, after->total);
}

TEST(SystemLoadTest, AvailableMemoryIsPartOfThePhysicalMemory) {
  SystemLoad load;
  const auto memory = load.memory();
  ASSERT_TRUE(memory.has_value());
  EXPECT_GT(memory->available_bytes, 0u);
  EXPECT_LT(memory->available_bytes, memory->total_bytes);
}

}  // namespace
}  // namespace win32

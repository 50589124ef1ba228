#include "platform/host/proc_files.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcFiles, ProcStatGivesIdleAndTotalTicksOfTheWholeMachine) {
  const auto times = host::parse_proc_stat(
      "cpu  100 5 50 800 40 3 2 0 7 0\ncpu0 50 2 25 400 20 1 1 0 0 0\nintr 1 2 3\n");
  ASSERT_TRUE(times);
  EXPECT_EQ(times->idle, 840u);
  EXPECT_EQ(times->total, 1000u) << "guest ticks are inside user ticks already";
  EXPECT_FALSE(host::parse_proc_stat("intr 1 2 3\n"));
  EXPECT_FALSE(host::parse_proc_stat("cpu  1 x 3 4 5\n"));
}

TEST(ProcFiles, MeminfoGivesTotalAndAvailableBytes) {
  const auto memory = host::parse_meminfo(
      "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    4000000 kB\n");
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->total_bytes, 16000000ull * 1024);
  EXPECT_EQ(memory->available_bytes, 4000000ull * 1024);
  EXPECT_FALSE(host::parse_meminfo("MemTotal: 100 kB\n")) << "no available figure";
}

TEST(ProcFiles, DiskstatsCountsSectorsOfTheChosenDevicesOnly) {
  const std::string text =
      "   8       0 sda 100 0 2000 0 50 0 4000 0 0 0 0\n"
      "   8       1 sda1 90 0 1800 0 40 0 3000 0 0 0 0\n"
      "   7       0 loop0 5 0 10 0 0 0 0 0 0 0 0\n"
      " 259       0 nvme0n1 1 0 8 0 1 0 16 0 0 0 0\n";
  const auto traffic = host::parse_diskstats(
      text, [](std::string_view device) { return device == "sda" || device == "nvme0n1"; });
  ASSERT_TRUE(traffic);
  EXPECT_EQ(traffic->read_bytes, (2000u + 8u) * 512u);
  EXPECT_EQ(traffic->written_bytes, (4000u + 16u) * 512u);
  EXPECT_FALSE(host::parse_diskstats(text, [](std::string_view) { return false; }));
}

TEST(ProcFiles, PidStatReadsParentAndStartPastANameWithBlanksAndParentheses) {
  const auto process = host::parse_pid_stat(
      "4242 (my (odd) name) S 17 4242 4242 0 -1 4194304 100 0 0 0 1 2 0 0 20 0 1 0 987654 "
      "1000 10\n");
  ASSERT_TRUE(process);
  EXPECT_EQ(process->pid, 4242u);
  EXPECT_EQ(process->parent_pid, 17u);
  EXPECT_EQ(process->start_time, 987654u);
  EXPECT_FALSE(host::parse_pid_stat("4242 (cut short) S 17"));
}

}  // namespace

#include "platform/process_tree.h"

#include <gtest/gtest.h>

namespace {

using platform::TreeProcess;

TEST(ProcessDescendants, WalksTheWholeTreeParentsFirst) {
  const std::vector<TreeProcess> processes = {
      {.pid = 1, .parent_pid = 0},     {.pid = 100, .parent_pid = 1},
      {.pid = 210, .parent_pid = 100}, {.pid = 220, .parent_pid = 100},
      {.pid = 330, .parent_pid = 220}, {.pid = 400, .parent_pid = 1},
  };
  EXPECT_EQ(platform::process_descendants(100, processes),
            (std::vector<std::uint32_t>{210, 220, 330}));
  EXPECT_TRUE(platform::process_descendants(330, processes).empty());
  EXPECT_TRUE(platform::process_descendants(999, processes).empty());
}

TEST(ProcessDescendants, AProcessOlderThanItsRecordedParentIsNoChild) {
  // 700 was started by a process whose id 100 now belongs to the program, started later.
  const std::vector<TreeProcess> processes = {
      {.pid = 100, .parent_pid = 1, .start_time = 5000},
      {.pid = 700, .parent_pid = 100, .start_time = 1200},
      {.pid = 710, .parent_pid = 700, .start_time = 1300},
      {.pid = 800, .parent_pid = 100, .start_time = 5000},
      {.pid = 900, .parent_pid = 100},
  };
  EXPECT_EQ(platform::process_descendants(100, processes), (std::vector<std::uint32_t>{800, 900}));
}

TEST(ProcessDescendants, ParentLoopsFromReusedIdsEnd) {
  const std::vector<TreeProcess> processes = {
      {.pid = 10, .parent_pid = 20}, {.pid = 20, .parent_pid = 10}, {.pid = 30, .parent_pid = 30}};
  EXPECT_EQ(platform::process_descendants(10, processes), (std::vector<std::uint32_t>{20}));
  EXPECT_TRUE(platform::process_descendants(30, processes).empty());
}

}  // namespace

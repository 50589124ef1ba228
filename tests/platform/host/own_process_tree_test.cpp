#include "platform/host/own_process_tree.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

bool gone(pid_t pid) {
  // Ended (reaped by whoever adopted it) or a zombie waiting to be.
  if (::kill(pid, 0) != 0) return true;
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!status) return true;
  int read_pid = 0;
  char name[256] = {};
  char state = '?';
  const int fields = std::fscanf(status, "%d %255s %c", &read_pid, name, &state);
  std::fclose(status);
  return fields == 3 && state == 'Z';
}

TEST(OwnProcessTree, EndsTheProgramWithStatusZeroAndEveryProcessBelowIt) {
  FILE* child = ::popen(TORVANE_OWN_TREE_CHILD, "r");
  ASSERT_NE(child, nullptr);
  int grandchild = 0;
  const bool read = std::fscanf(child, "%d", &grandchild) == 1;
  const int status = ::pclose(child);
  ASSERT_TRUE(read);
  ASSERT_GT(grandchild, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!gone(grandchild) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone(grandchild)) << "the grandchild would have slept a minute";
  if (!gone(grandchild)) ::kill(grandchild, SIGKILL);
}

}  // namespace

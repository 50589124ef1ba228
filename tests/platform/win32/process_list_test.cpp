#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/processes.h"
#include "platform/win32/test_support.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using namespace std::chrono_literals;
using platform::WaitResult;

// ping waits about a second between echoes of the loopback address: a child that runs for as
// long as asked without using the network.
const std::vector<std::string> kLongChild = {"ping", "-n", "30", "127.0.0.1"};

bool same_text(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ::tolower(x) == ::tolower(y); });
}

std::optional<platform::ProcessEntry> entry_of(Processes& processes, std::uint32_t pid) {
  for (const auto& entry :
       processes.list_processes().value_or(std::vector<platform::ProcessEntry>{})) {
    if (entry.pid == pid) return entry;
  }
  return std::nullopt;
}

// Waits until the process has gone from the list, for at most a few seconds.
bool gone(Processes& processes, std::uint32_t pid) {
  for (int i = 0; i < 100; ++i) {
    if (!processes.is_running(pid)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class ProcessListTest : public ::testing::Test {
 protected:
  Processes processes_;
};

TEST_F(ProcessListTest, ListShowsAChildWeStartWithItsParentNameAndQueries) {
  const auto child = processes_.start(kLongChild);
  ASSERT_NE(child, nullptr);
  const auto entry = entry_of(processes_, child->pid());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->parent_pid, ::GetCurrentProcessId());
  EXPECT_TRUE(same_text(entry->name, "ping.exe")) << entry->name;
  EXPECT_TRUE(entry_of(processes_, processes_.current_pid()));

  const auto path = processes_.process_path(child->pid());
  ASSERT_TRUE(path);
  EXPECT_TRUE(same_text(path->substr(path->size() - 9), "\\ping.exe")) << *path;
  const auto args = processes_.process_command_line(child->pid());
  ASSERT_TRUE(args);
  ASSERT_EQ(args->size(), 4u);
  EXPECT_TRUE(same_text(args->front(), *path)) << args->front();
  EXPECT_EQ(std::vector<std::string>(args->begin() + 1, args->end()),
            (std::vector<std::string>{"-n", "30", "127.0.0.1"}));
  EXPECT_GT(processes_.process_memory(child->pid()).value_or(0), 0u);

  EXPECT_TRUE(processes_.is_running(child->pid()));
  EXPECT_TRUE(processes_.terminate(child->pid(), 1));
  EXPECT_EQ(child->wait(30s), WaitResult::exited);
  EXPECT_TRUE(gone(processes_, child->pid()));
  EXPECT_FALSE(processes_.terminate(child->pid(), 1));
  EXPECT_EQ(processes_.process_path(child->pid()), std::nullopt);
}

TEST_F(ProcessListTest, OwnProcessAnswersItsIdAndTrimsItsWorkingSet) {
  EXPECT_EQ(processes_.current_pid(), ::GetCurrentProcessId());
  EXPECT_TRUE(processes_.is_running(processes_.current_pid()));
  EXPECT_TRUE(processes_.trim_own_working_set());
}

TEST_F(ProcessListTest, ChildStartedUnderAnotherParentIsOutsideOurTree) {
  const auto foster = processes_.start(kLongChild);
  ASSERT_NE(foster, nullptr);
  const auto pid = start_as_child_of(kLongChild, foster->pid());
  ASSERT_TRUE(pid);
  const auto entry = entry_of(processes_, *pid);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->parent_pid, foster->pid());
  EXPECT_EQ(testing::children_named(L"PING.EXE"), std::vector<std::uint32_t>{foster->pid()});

  EXPECT_TRUE(processes_.terminate(*pid, 1));
  EXPECT_TRUE(gone(processes_, *pid));
  foster->terminate(1);
  EXPECT_EQ(foster->wait(30s), WaitResult::exited);
}

TEST_F(ProcessListTest, DetachedStartRunsUnderTheDesktopShell) {
  const auto shell = shell_process_id();
  if (!shell) GTEST_SKIP() << "no desktop shell here";
  const auto before = testing::processes_named(L"PING.EXE");
  ASSERT_TRUE(processes_.start_detached(kLongChild));
  std::vector<std::uint32_t> started;
  for (int i = 0; i < 100 && started.empty(); ++i) {
    for (const auto pid : testing::processes_named(L"PING.EXE")) {
      if (std::ranges::find(before, pid) == before.end()) started.push_back(pid);
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(entry_of(processes_, started[0])->parent_pid, *shell);
  EXPECT_TRUE(testing::children_named(L"PING.EXE").empty());
  EXPECT_TRUE(processes_.terminate(started[0], 1));
}

}  // namespace
}  // namespace win32

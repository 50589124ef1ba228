#include "platform/win32/processes.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/file_system.h"
#include "platform/win32/handles.h"
#include "platform/win32/test_support.h"

namespace win32 {
namespace {

using namespace std::chrono_literals;
using platform::ProcessEntry;
using platform::RunError;
using platform::WaitResult;

// ping waits about a second between echoes of the loopback address, so it makes a child that
// runs for as long as asked without using the network.
const std::vector<std::string> kLongChild = {"ping", "-n", "30", "127.0.0.1"};

// cmd parses its own command line; handing it the words one by one keeps the line unquoted.
std::vector<std::string> cmd(std::string_view line) {
  std::vector<std::string> args = {"cmd", "/c"};
  for (const auto word : std::views::split(line, ' ')) args.emplace_back(word.begin(), word.end());
  return args;
}

class ProcessesTest : public ::testing::Test {
 protected:
  Processes processes_;
};

TEST_F(ProcessesTest, RunAnswersTheExitCodeAndTheBytesOfBothStreams) {
  const auto outcome = processes_.run(cmd("echo hello & >&2 echo oops & exit 3"), 30s);
  ASSERT_TRUE(outcome) << outcome.message;
  EXPECT_EQ(outcome.error, RunError::none);
  EXPECT_EQ(outcome.output->exit_code, 3);
  EXPECT_EQ(outcome.output->out, "hello \r\n");
  EXPECT_EQ(outcome.output->err, "oops \r\n");
}

// The child fills standard error before it writes a byte of standard output, and each stream
// gets more than a pipe holds: a runner that reads one stream to its end first never finishes.
TEST_F(ProcessesTest, ChildFillingBothStreamsDoesNotBlockTheRun) {
  const testing::ScratchDir dir;
  std::string text;
  for (int i = 0; text.size() < 300 * 1024; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::string file = dir.file("big.txt");
  ASSERT_TRUE(FileSystem().write_file(file, text));

  const auto outcome = processes_.run(cmd("type " + file + " 1>&2 & type " + file), 30s);
  ASSERT_TRUE(outcome) << outcome.message;
  EXPECT_EQ(outcome.output->err.size(), text.size());
  EXPECT_EQ(outcome.output->out.size(), text.size());
  EXPECT_TRUE(outcome.output->err == text);
  EXPECT_TRUE(outcome.output->out == text);
}

TEST_F(ProcessesTest, TimeOutEndsTheChildAndSaysSo) {
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = processes_.run(kLongChild, 500ms);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(outcome);
  EXPECT_EQ(outcome.error, RunError::timed_out);
  EXPECT_LT(took, 15s);  // the child alone would have run for 29 s
  EXPECT_TRUE(testing::children_named(L"PING.EXE").empty());
}

TEST_F(ProcessesTest, MissingProgramsAreNotFound) {
  const std::string missing[] = {"torvane-no-such-tool", R"(C:\no\such\folder\tool.exe)",
                                 R"(C:\Windows\torvane-no-such-tool.exe)"};
  for (const std::string& program : missing) {
    SCOPED_TRACE(program);
    const auto outcome = processes_.run({program, "/?"}, 10s);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.error, RunError::not_found);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(processes_.start({program}), nullptr);
    EXPECT_FALSE(processes_.start_detached({program}));
  }
}

TEST_F(ProcessesTest, ExistingFileThatIsNoProgramFailsToStart) {
  const testing::ScratchDir dir;
  FileSystem files;
  const std::string fake = dir.file("fake.exe");
  ASSERT_TRUE(files.write_file(fake, "not a program"));
  const auto outcome = processes_.run({fake}, 10s);
  EXPECT_EQ(outcome.error, RunError::start_failed);
  EXPECT_FALSE(outcome.message.empty());
}

TEST_F(ProcessesTest, StartedChildReportsItsExitCode) {
  // 259 is STILL_ACTIVE: a child that returns it has still ended.
  for (const std::uint32_t code : {0u, 5u, 259u}) {
    SCOPED_TRACE(code);
    const auto child = processes_.start({"cmd", "/c", "exit " + std::to_string(code)});
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->pid(), 0u);
    ASSERT_EQ(child->wait(30s), WaitResult::exited);
    EXPECT_EQ(child->poll(), code);
  }
}

TEST_F(ProcessesTest, RunningChildPollsEmptyUntilTerminated) {
  const auto child = processes_.start(kLongChild);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->poll(), std::nullopt);
  EXPECT_EQ(child->wait(200ms), WaitResult::timed_out);
  EXPECT_EQ(testing::children_named(L"PING.EXE"), std::vector<std::uint32_t>{child->pid()});

  EXPECT_TRUE(child->terminate(9));
  ASSERT_EQ(child->wait(30s), WaitResult::exited);
  EXPECT_EQ(child->poll(), 9u);
  EXPECT_TRUE(child->terminate(9));  // ended already
}

TEST_F(ProcessesTest, TerminateTreeEndsTheChildAndWhatItStarted) {
  const auto child = processes_.start(cmd("ping -n 60 127.0.0.1"));
  ASSERT_NE(child, nullptr);
  std::optional<std::uint32_t> grandchild;
  for (int i = 0; i < 300 && !grandchild; ++i) {
    for (const auto& entry : processes_.list_processes().value_or(std::vector<ProcessEntry>{})) {
      if (entry.parent_pid == child->pid()) grandchild = entry.pid;
    }
    if (!grandchild) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(grandchild) << "cmd started no ping";

  EXPECT_TRUE(child->terminate_tree(1));
  EXPECT_EQ(child->wait(30s), WaitResult::exited);
  const UniqueKernelHandle ping(::OpenProcess(SYNCHRONIZE, FALSE, *grandchild));
  EXPECT_TRUE(!ping || ::WaitForSingleObject(ping.get(), 30000) == WAIT_OBJECT_0)
      << "ping would have run a minute";
}

// A descendant that keeps the output pipes open must not hold the run once the child is done.
TEST_F(ProcessesTest, RunEndsWithTheChildEvenWhenADescendantHoldsItsOutput) {
  const auto outcome = processes_.run(cmd("start /b ping -n 4 127.0.0.1 & echo parent done"), 20s);
  ASSERT_TRUE(outcome) << outcome.message;
  EXPECT_EQ(outcome.output->exit_code, 0);
  EXPECT_TRUE(outcome.output->out.starts_with("parent done\r\n")) << outcome.output->out;
  EXPECT_FALSE(testing::processes_named(L"PING.EXE").empty());
}

// Another thread's inheritable handle, such as the pipe of a run going on there, stays out of
// every child: otherwise that run would not see its pipe close until this child ends.
TEST_F(ProcessesTest, ChildrenInheritNoOtherHandles) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  UniqueKernelHandle read_end;
  UniqueKernelHandle write_end;
  ASSERT_TRUE(::CreatePipe(read_end.put(), write_end.put(), &inheritable, 0));
  const auto child = processes_.start(kLongChild);
  ASSERT_NE(child, nullptr);
  write_end.reset();

  DWORD available = 0;
  EXPECT_FALSE(::PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  child->terminate(1);
  EXPECT_EQ(child->wait(30s), WaitResult::exited);
}

TEST_F(ProcessesTest, DetachedChildRunsOnItsOwn) {
  const testing::ScratchDir dir;
  const std::string marker = dir.file("marker.txt");
  ASSERT_TRUE(processes_.start_detached({"cmd", "/c", "echo", "detached>" + marker}));
  FileSystem files;
  std::optional<std::string> text;
  for (int i = 0; i < 300 && text != "detached\r\n"; ++i) {
    std::this_thread::sleep_for(50ms);
    text = files.read_file(marker);
  }
  EXPECT_EQ(text, "detached\r\n");
}

}  // namespace
}  // namespace win32

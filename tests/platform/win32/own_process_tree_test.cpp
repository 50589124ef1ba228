#include "platform/win32/own_process_tree.h"

#include <windows.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

std::string helper_path() {
  wchar_t own[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own, length);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"own_tree_child.exe";
  return to_utf8(path);
}

bool ended_within(std::uint32_t pid, DWORD milliseconds) {
  const UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  return !process || ::WaitForSingleObject(process.get(), milliseconds) == WAIT_OBJECT_0;
}

TEST(OwnProcessTree, EndsTheProgramWithStatusZeroAndEveryProcessBelowIt) {
  Processes processes;
  const auto outcome = processes.run({helper_path()}, std::chrono::seconds(30));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.output->exit_code, 0);
  const unsigned long child = std::stoul(outcome.output->out);
  ASSERT_GT(child, 0u);
  EXPECT_TRUE(ended_within(static_cast<std::uint32_t>(child), 5000))
      << "the child would have run a minute";
}

}  // namespace
}  // namespace win32

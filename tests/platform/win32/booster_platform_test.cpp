// What the background booster asks of Windows: the Task Scheduler, locks between programs, the
// user's own processes and process starts.
#include <chrono>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/win32/process_locks.h"
#include "platform/win32/processes.h"
#include "platform/win32/system_info.h"
#include "platform/win32/task_scheduler.h"
#include "platform/win32/test_support.h"

namespace win32 {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr const char* kTask = "\\TorvaneTestTask";

std::string task_xml(const std::string& user) {
  return R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo><Description>Torvane &amp; its test</Description></RegistrationInfo>
  <Triggers><LogonTrigger><Enabled>true</Enabled><UserId>)" +
         user + R"(</UserId></LogonTrigger></Triggers>
  <Principals><Principal id="Author"><UserId>)" +
         user +
         R"(</UserId><LogonType>InteractiveToken</LogonType><RunLevel>LeastPrivilege</RunLevel></Principal></Principals>
  <Settings><Enabled>false</Enabled></Settings>
  <Actions Context="Author"><Exec><Command>"C:\windows\system32\cmd.exe"</Command></Exec></Actions>
</Task>
)";
}

TEST(TaskSchedulerTest, ATaskIsRegisteredFromMemoryAndDeleted) {
  TaskScheduler tasks;
  const auto user = SystemInfo().signed_in_user();
  ASSERT_TRUE(user);
  EXPECT_THAT(*user, HasSubstr("\\"));
  (void)tasks.delete_task(kTask);

  const auto registered = tasks.register_task(kTask, task_xml(*user), platform::TaskAccount::user);
  ASSERT_TRUE(registered.ok()) << registered.message;
  EXPECT_TRUE(tasks.task_state(kTask).has_value());
  EXPECT_TRUE(tasks.delete_task(kTask).ok());
  EXPECT_EQ(tasks.delete_task(kTask).status, platform::TaskStatus::not_found);
  EXPECT_EQ(tasks.task_state(kTask), std::nullopt);
  EXPECT_EQ(tasks.run_task(kTask).status, platform::TaskStatus::not_found);

  const auto malformed = tasks.register_task(kTask, "<Task", platform::TaskAccount::user);
  EXPECT_FALSE(malformed.ok());
  EXPECT_FALSE(malformed.message.empty());
}

// A definition of the system account, started at the system's start.
constexpr const char* kSystemTaskXml = R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Triggers><BootTrigger><Enabled>true</Enabled></BootTrigger></Triggers>
  <Principals><Principal id="Author"><UserId>S-1-5-18</UserId><LogonType>ServiceAccount</LogonType><RunLevel>HighestAvailable</RunLevel></Principal></Principals>
  <Settings><Enabled>false</Enabled></Settings>
  <Actions Context="Author"><Exec><Command>cmd.exe</Command><Arguments>/c exit 0</Arguments></Exec></Actions>
</Task>
)";

TEST(TaskSchedulerTest, ATaskOfTheSystemAccountIsRegisteredAndDeleted) {
  TaskScheduler tasks;
  (void)tasks.delete_task(kTask);
  const auto registered = tasks.register_task(kTask, kSystemTaskXml, platform::TaskAccount::system);
  ASSERT_TRUE(registered.ok()) << registered.message;
  EXPECT_TRUE(tasks.task_state(kTask).has_value());
  EXPECT_TRUE(tasks.delete_task(kTask).ok());
  EXPECT_EQ(tasks.task_state(kTask), std::nullopt);
}

TEST(ProcessLocksTest, OneCopyPerSessionAndOneHolderOfAFileAtATime) {
  ProcessLocks locks;
  const testing::ScratchDir scratch;
  auto first = locks.single_instance("TorvaneTestInstance", scratch.path());
  ASSERT_TRUE(first);
  EXPECT_FALSE(locks.single_instance("TorvaneTestInstance", scratch.path()));
  first.reset();
  EXPECT_TRUE(locks.single_instance("TorvaneTestInstance", scratch.path()));

  const std::string file = scratch.file("config.json");
  auto held = locks.lock_file(file, 1s);
  ASSERT_TRUE(held);
  std::thread other([&] { EXPECT_FALSE(locks.lock_file(file, 100ms)); });
  other.join();
  held.reset();
  std::thread later([&] { EXPECT_TRUE(locks.lock_file(file, 1s)); });
  later.join();
}

TEST(OwnProcessesTest, AHeldChildIsTheUsersAndItsEndIsSeen) {
  Processes processes;
  EXPECT_TRUE(processes.is_own_process(processes.current_pid()));
  EXPECT_FALSE(processes.is_own_process(0));
  auto child = processes.start({"ping", "-n", "30", "127.0.0.1"});
  ASSERT_TRUE(child);
  EXPECT_TRUE(processes.is_own_process(child->pid()));
  const auto held = processes.open_process(child->pid());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->poll(), std::nullopt);
  ASSERT_TRUE(child->terminate(1));
  EXPECT_EQ(held->wait(10s), platform::WaitResult::exited);
  EXPECT_TRUE(held->poll().has_value());
}

TEST(ProcessStartsTest, AWatchIsMadeOrItsFailureIsSaid) {
  const auto outcome = Processes().watch_process_starts();
  if (outcome.watch) {
    EXPECT_NE(outcome.watch->next(100ms).status, platform::ProcessStartWatch::Status::failed);
  } else {
    EXPECT_FALSE(outcome.error.empty());
  }
}

}  // namespace
}  // namespace win32

// Scheduled tasks defined by XML, and the process starts and ends the boosters watch.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/state/scheduled_tasks.h"
#include "platform/utf16.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// `SetUp()` creates this file, so the program exists when a task or a test starts it.
constexpr const char* kTool = R"(C:\Tools\tool.exe)";
constexpr const char* kDefinition = R"(C:\Users\gamer\AppData\Local\Temp\task.xml)";

// Builds a logon task definition. `principal` and `trigger_user` are pasted in as ready XML, so an
// empty string leaves the element out entirely, which for the trigger means any user's logon.
// `enabled` controls the task's own setting; the trigger is always enabled.
std::string task_xml(const std::string& principal, const std::string& trigger_user,
                     const std::string& enabled = "true",
                     const std::string& logon_type = "InteractiveToken") {
  // The command is in quotes and the arguments use XML entities on purpose: they must be decoded
  // and split, so that `--from &quot;task&quot; &amp; more` reaches the program as `--from`,
  // `task`, `&` and `more`.
  return R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Triggers><LogonTrigger><Enabled>true</Enabled>)" +
         trigger_user + R"(</LogonTrigger></Triggers>
  <Principals><Principal id="Author">)" +
         principal + "<LogonType>" + logon_type + R"(</LogonType></Principal></Principals>
  <Settings><Enabled>)" +
         enabled + R"(</Enabled></Settings>
  <Actions Context="Author"><Exec><Command>"C:\Tools\tool.exe"</Command>
    <Arguments>--from &quot;task&quot; &amp; more</Arguments></Exec></Actions>
</Task>
)";
}

// Names the signed-in user both as the account and in the trigger, which a standard user is
// allowed to register.
const std::string kOwnTask =
    task_xml("<UserId>GAMING-PC\\gamer</UserId>", "<UserId>GAMING-PC\\gamer</UserId>");

class TasksTest : public SimTest {
 protected:
  // The base `SetUp()` must come first because it creates `machine_`. The two bytes written are
  // enough for the simulated PC to start the file as a program.
  void SetUp() override {
    SimTest::SetUp();
    machine_->sandbox().make_directories(R"(C:\Tools)");
    ASSERT_TRUE(machine_->files().write_file(kTool, "MZ"));
  }

  // Writes the definition in the task file encoding and registers it with schtasks. `/F` replaces
  // a task of the same name, so a test can call this repeatedly. A refused creation doesn't fail
  // the test here; callers check the exit code.
  platform::CommandOutput create(const std::string& xml, const std::string& name = "My Task") {
    EXPECT_TRUE(machine_->files().write_file(kDefinition, sim::encode_task_file(xml)));
    return run({"schtasks", "/Create", "/TN", name, "/XML", kDefinition, "/F"});
  }

  // Returns a copy of the matching processes at this moment, so call it again after each change.
  std::vector<sim::SimProcess> tools() { return machine_->process_table().named("tool.exe"); }
};

TEST_F(TasksTest, ATaskCreatedFromXmlKeepsItsDefinitionAndRunsItsCommandOnce) {
  const auto created = create(kOwnTask);
  ASSERT_EQ(created.exit_code, 0) << created.err;
  EXPECT_THAT(created.out, HasSubstr("\"My Task\" has successfully been created"));
  // The tool takes the plain name, while the stored task is addressed by its path with a leading
  // backslash. The text must come back exactly as given, not rebuilt from parsed fields.
  EXPECT_EQ(sim::stored_task_xml(machine_->sandbox(), "\\My Task"), kOwnTask);
  EXPECT_EQ(run({"schtasks", "/Query", "/TN", "My Task"}).exit_code, 0);

  EXPECT_EQ(run({"schtasks", "/Run", "/TN", "My Task"}).exit_code, 0);
  ASSERT_EQ(tools().size(), 1u);
  EXPECT_EQ(tools()[0].args, (std::vector<std::string>{kTool, "--from", "task", "&", "more"}));
  EXPECT_EQ(machine_->tasks().task_state("\\My Task"), platform::TaskState::running);
  // A copy runs already: the stock policy starts no second one.
  EXPECT_EQ(run({"schtasks", "/Run", "/TN", "My Task"}).exit_code, 0);
  // The second run also reports success, so only the process count shows that nothing new was
  // started.
  EXPECT_EQ(tools().size(), 1u);

  EXPECT_EQ(run({"schtasks", "/Delete", "/TN", "My Task", "/F"}).exit_code, 0);
  EXPECT_FALSE(sim::stored_task_xml(machine_->sandbox(), "\\My Task"));
  EXPECT_EQ(run({"schtasks", "/Run", "/TN", "My Task"}).exit_code, 1);
  EXPECT_EQ(machine_->tasks().task_state("\\My Task"), std::nullopt);
}

TEST_F(TasksTest, CreationRefusals) {
  struct Case {
    const char* what;
    std::string xml;
    bool admin;
    int exit_code;
  };
  // A trigger without a user fires at anyone's logon and therefore needs an administrator: the
  // same XML fails in one row and succeeds in the next.
  const std::vector<Case> cases = {
      {"not XML", "<Task><Actions>", false, 1},
      {"no command", R"(<Task xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task"/>)",
       false, 1},
      {"another user's task", task_xml("<UserId>GAMING-PC\\guest</UserId>", ""), false, 1},
      {"a trigger at every user's logon", task_xml("", ""), false, 1},
      {"a trigger at every user's logon, as administrator", task_xml("", ""), true, 0},
      {"the user's own task", kOwnTask, false, 0},
  };
  // The rights are set anew for each row, so the administrator row doesn't affect the one after
  // it. The last row must succeed: it leaves "My Task" registered and its definition on disk for
  // the check without `/F` after the loop.
  for (const auto& c : cases) {
    machine_->set_admin(c.admin);
    EXPECT_EQ(create(c.xml).exit_code, c.exit_code) << c.what;
  }
  EXPECT_EQ(run({"schtasks", "/Create", "/TN", "x", "/XML", R"(C:\none.xml)"}).exit_code, 1);
  // An existing task is replaced only with /F.
  EXPECT_EQ(run({"schtasks", "/Create", "/TN", "My Task", "/XML", kDefinition}).exit_code, 1);
}

TEST_F(TasksTest, ADisabledTaskDoesNotRun) {
  // Disabling a task doesn't prevent registering it. It only makes running it fail, which the exit
  // code and the missing process both show.
  ASSERT_EQ(create(task_xml("", "<UserId>GAMING-PC\\gamer</UserId>", "false")).exit_code, 0);
  EXPECT_EQ(machine_->tasks().task_state("\\My Task"), platform::TaskState::disabled);
  EXPECT_EQ(run({"schtasks", "/Run", "/TN", "My Task"}).exit_code, 1);
  EXPECT_TRUE(tools().empty());
}

TEST_F(TasksTest, TheSchedulerInterfaceGoesThroughTheToolAndLeavesNoFile) {
  auto& tasks = machine_->tasks();
  EXPECT_TRUE(tasks.register_task("\\Mine", kOwnTask, platform::TaskAccount::user).ok());
  // Registering writes no lasting definition file under the task's name to the temporary folder.
  EXPECT_FALSE(machine_->files().is_file(R"(C:\Users\gamer\AppData\Local\Temp\Mine.xml)"));
  EXPECT_EQ(tasks.task_state("\\Mine"), platform::TaskState::ready);
  EXPECT_TRUE(tasks.run_task("\\Mine").ok());
  EXPECT_EQ(tools().size(), 1u);
  EXPECT_TRUE(tasks.delete_task("\\Mine").ok());
  // Deleting twice tells the two outcomes apart: the task is gone after the first call, so the
  // second answers `not_found` and not a general failure.
  EXPECT_EQ(tasks.delete_task("\\Mine").status, platform::TaskStatus::not_found);
  const auto refused = tasks.register_task("\\Mine", "<Task>", platform::TaskAccount::user);
  EXPECT_EQ(refused.status, platform::TaskStatus::failed);
  // The reason for the refusal must reach the caller through `message`, since the status alone
  // only says that it failed.
  EXPECT_THAT(refused.message, HasSubstr("malformed"));
}

TEST_F(TasksTest, TheSystemAccountIsForAdministratorsAndTheDefinitionMustSaySo) {
  using platform::TaskAccount;
  const std::string system = "<UserId>S-1-5-18</UserId>";
  const std::string own = "<UserId>GAMING-PC\\gamer</UserId>";
  // Runs as the local system account, which goes with the ServiceAccount logon type, while the
  // trigger still names the ordinary user.
  const std::string as_system = task_xml(system, own, "true", "ServiceAccount");
  struct Case {
    const char* what;
    std::string xml;
    TaskAccount account;
    bool admin;
    bool registered;
  };
  // Registration needs both the rights and a definition that matches the requested account. The
  // three mismatched rows use an administrator, so missing rights can't be the cause of their
  // refusal.
  const std::vector<Case> cases = {
      {"the system account", as_system, TaskAccount::system, true, true},
      {"the system account for a standard user", as_system, TaskAccount::system, false, false},
      {"a user's definition as the system", kOwnTask, TaskAccount::system, true, false},
      {"the system's definition as a user", as_system, TaskAccount::user, true, false},
      {"a stored password", task_xml(own, own, "true", "Password"), TaskAccount::user, true, false},
  };
  auto& tasks = machine_->tasks();
  for (const auto& c : cases) {
    machine_->set_admin(c.admin);
    const auto result = tasks.register_task("\\Update", c.xml, c.account);
    EXPECT_EQ(result.ok(), c.registered) << c.what << ": " << result.message;
    EXPECT_EQ(tasks.task_state("\\Update").has_value(), c.registered) << c.what;
    // Clears the way for the next row: a task left behind would make `task_state()` find something
    // even after a refused registration.
    if (c.registered) {
      EXPECT_TRUE(tasks.delete_task("\\Update").ok());
    }
  }
}

// Builds on the task fixture for its installed tool.exe and the `tools()` helper.
class ProcessWatchTest : public TasksTest {};

TEST_F(ProcessWatchTest, AWatchSeesTheStartsAfterItWasMadeWithTheirPaths) {
  auto& processes = machine_->processes();
  const auto outcome = processes.watch_process_starts();
  ASSERT_TRUE(outcome.watch) << outcome.error;
  auto& watch = *outcome.watch;
  // Nothing has started since the watch was made, so it must time out and not report processes
  // that were already running.
  EXPECT_EQ(watch.next(2s).status, platform::ProcessStartWatch::Status::timed_out);

  ASSERT_TRUE(processes.start_detached({kTool}));
  const sim::SimProcess service{machine_->new_pid(), 0, "svc.exe", R"(C:\svc.exe)", {}, 0, true};
  // Added straight to the table without `start_detached()`, and still reported. Both starts happen
  // before `next()` is called, so the watch has to queue them and hand them out in order.
  machine_->process_table().add(service);
  const auto first = watch.next(2s);
  ASSERT_EQ(first.status, platform::ProcessStartWatch::Status::started);
  EXPECT_EQ(first.process.name, "tool.exe");
  EXPECT_EQ(first.process.path, kTool);
  // A process the watcher may not query comes without its path.
  const auto second = watch.next(2s);
  EXPECT_EQ(second.process.pid, service.pid);
  EXPECT_EQ(second.process.path, std::nullopt);
  // Changing a running process starts nothing.
  auto changed = tools().at(0);
  // `add()` with an id already in the table updates that process, which must not count as a start.
  changed.memory = 1;
  machine_->process_table().add(changed);
  EXPECT_EQ(watch.next(2s).status, platform::ProcessStartWatch::Status::timed_out);

  // With process events turned off no watch can be made, so callers must be ready for an empty
  // `watch`.
  machine_->set_process_events(false);
  EXPECT_FALSE(processes.watch_process_starts().watch);
}

TEST_F(ProcessWatchTest, AHeldProcessEndsAlthoughItsIdIsGivenToAnother) {
  auto& processes = machine_->processes();
  ASSERT_TRUE(processes.start_detached({kTool}));
  // Kept before the process ends, because the id is needed afterwards to give it to another
  // process.
  const std::uint32_t pid = tools().at(0).pid;
  const auto held = processes.open_process(pid);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->poll(), std::nullopt);

  ASSERT_TRUE(processes.terminate(pid, 1));
  // Reuses the id for a different program. From here `is_running(pid)` is true again because it
  // asks about the number, while the held handle stays with the process it was opened on and
  // reports its end.
  machine_->process_table().add({pid, sim::kExplorerPid, "other.exe", R"(C:\other.exe)"});
  EXPECT_TRUE(processes.is_running(pid));
  EXPECT_TRUE(held->poll().has_value());
}

TEST_F(ProcessWatchTest, OwnProcessesAreTheSignedInUsersInTheirSession) {
  auto& processes = machine_->processes();
  // Has the same image name as the user's own browser but another user and session, so the image
  // name can't decide ownership.
  sim::SimProcess guest{machine_->new_pid(), 0, "chrome.exe", R"(C:\chrome.exe)"};
  guest.user = "guest";
  guest.session = 2;
  machine_->process_table().add(guest);
  sim::SimProcess named{machine_->new_pid(), 0, "chrome.exe", R"(C:\chrome.exe)"};
  // Differs from the account name "gamer" only in case and must still count as the same user.
  named.user = "Gamer";
  machine_->process_table().add(named);

  EXPECT_TRUE(processes.is_own_process(sim::kOwnPid));
  EXPECT_TRUE(processes.is_own_process(named.pid));
  EXPECT_FALSE(processes.is_own_process(guest.pid));
  EXPECT_FALSE(processes.is_own_process(machine_->process_table().named("svchost.exe")[0].pid));
  // An id that no process has is answered with `false`, not treated as an error.
  EXPECT_FALSE(processes.is_own_process(99999));
}

}  // namespace
}  // namespace sim_test

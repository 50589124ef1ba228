/*
 * Checks how the background booster is registered for logon, started, found and stopped. The calls
 * act on a simulated PC, and the tests then look at its process table, registry, stored tasks and
 * command history. Starting prefers the scheduled task and falls back to a direct launch when the
 * task cannot be run. Finding and stopping are limited to the user's own session, so several tests
 * place copies belonging to other users or with other rights beside it.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/state/scheduled_tasks.h"
#include "platform/sim/state/task_xml.h"
#include "test_support/log_capture.h"
#include "test_support/refusing_tasks.h"
#include "test_support/windows_overlay.h"
#include "utils/booster/booster_fixture.h"
#include "utils/booster/service_control.h"
#include "utils/booster/startup_task.h"

namespace booster {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kService = R"(C:\Program Files\Torvane\auto_booster_service.exe)";
constexpr const char* kTaskXmlFile =
    R"(C:\Users\gamer\AppData\Local\Temp\AutoGameBoosterService.xml)";
constexpr const char* kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::uint64_t kMiB = 1024 * 1024;

// Read as binary, so that the generated XML is compared with the fixture byte for byte, line
// endings included.
std::string fixture_text(const char* name) {
  std::ifstream in(std::filesystem::path(TORVANE_BOOSTER_TESTDATA) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ServiceControlTest : public booster_test::BoosterTest {
 protected:
  // Looks through the whole process table, whatever the user or session, so a guest's copy is
  // counted too. This differs on purpose from what is_service_running() reports.
  std::vector<sim::SimProcess> copies() {
    std::vector<sim::SimProcess> found;
    for (const auto& process : machine_->process_table().all()) {
      if (process.path == kService) found.push_back(process);
    }
    return found;
  }

  // The defaults describe a copy that counts as the user's own: no other user named, the user's
  // session, not elevated. The copy is returned so that a test can compare it with what copies()
  // finds later.
  sim::SimProcess add_copy(std::string user = "", std::uint32_t session = sim::kUserSession,
                           bool elevated = false) {
    sim::SimProcess copy{
        machine_->new_pid(), sim::kExplorerPid, "auto_booster_service.exe", kService, {kService},
        12 * kMiB,           elevated};
    copy.user = std::move(user);
    copy.session = session;
    machine_->process_table().add(copy);
    return copy;
  }
};

TEST_F(ServiceControlTest, TheLogonTaskIsTheStockDefinitionWithLeastPrivilegeForTheUser) {
  EXPECT_EQ(startup_task_xml(kService, "GAMING-PC\\gamer"), fixture_text("startup_task.xml"));
  // The characters &, < and > in a path have to be escaped, or the definition would not be
  // well-formed XML; the parse below confirms that it is. Without a user the UserId element is
  // left out altogether.
  const auto odd = startup_task_xml(R"(D:\Games & <Tools>\auto_booster_service.exe)", std::nullopt);
  EXPECT_THAT(
      odd,
      HasSubstr(R"(<Command>"D:\Games &amp; &lt;Tools&gt;\auto_booster_service.exe"</Command>)"));
  EXPECT_THAT(odd, ::testing::Not(HasSubstr("<UserId>")));
  EXPECT_TRUE(sim::parse_xml(odd).has_value());
}

TEST_F(ServiceControlTest, RegisteringAsAStandardUserCreatesTheTaskThroughAFileThatIsRemoved) {
  // A precondition: registration has to succeed without administrator rights, so the test means
  // nothing on an elevated PC.
  ASSERT_FALSE(machine_->is_admin());
  EXPECT_FALSE(is_startup_registered(*machine_));
  ASSERT_TRUE(register_startup(*machine_));

  EXPECT_TRUE(is_startup_registered(*machine_));
  // schtasks takes the definition from a file, and /f lets it replace an existing task of that
  // name without asking.
  EXPECT_THAT(machine_->command_history(),
              Contains(ElementsAre("schtasks", "/create", "/tn", "\\AutoGameBoosterService", "/xml",
                                   kTaskXmlFile, "/f")));
  EXPECT_FALSE(machine_->files().is_file(kTaskXmlFile));
  const auto stored = sim::stored_task_xml(machine_->sandbox(), "\\AutoGameBoosterService");
  // Stops here when no task was stored, since the next line dereferences the result.
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, fixture_text("startup_task.xml"));
  // Windows keeps the definition in UTF-16 with a byte-order mark.
  EXPECT_TRUE(machine_->files()
                  .read_file(sim::task_definition_file("\\AutoGameBoosterService"))
                  ->starts_with("\xFF\xFE<\0?\0"));
}

TEST_F(ServiceControlTest, UnregisteringDeletesTheTaskAndTheOldRunValueAndIsDoneTwice) {
  ASSERT_TRUE(register_startup(*machine_));
  // Planted next to the task, so that unregistering has two separate things to remove.
  set_value(platform::Hive::current_user, kRunKey, "AutoGameBoosterService", kService);

  EXPECT_TRUE(unregister_startup(*machine_));
  EXPECT_FALSE(is_startup_registered(*machine_));
  EXPECT_FALSE(machine_->raw_registry()
                   .read(platform::Hive::current_user, kRunKey, "AutoGameBoosterService")
                   .ok());
  EXPECT_TRUE(unregister_startup(*machine_));  // nothing left to delete
}

TEST_F(ServiceControlTest, RefusalsOfTheSchedulerAreReportedAsFailures) {
  // Only the task scheduler is swapped for one that refuses. Processes still go to machine_, which
  // is why copies() can see the one started through the overlay.
  test_support::WindowsOverlay windows(*machine_);
  test_support::RefusingTasks refusing;
  windows.use_tasks(refusing);
  test_support::LogCapture log("auto_booster_service");

  EXPECT_FALSE(register_startup(windows));
  EXPECT_TRUE(log.has("Failed to create scheduled task: ERROR: Access is denied."));
  EXPECT_FALSE(unregister_startup(windows));
  EXPECT_TRUE(log.has("Failed to unregister startup: ERROR: Access is denied."));
  // The refused registration must not leave the PC looking registered.
  EXPECT_FALSE(is_startup_registered(windows));

  // Without a task to run the program is started directly, as a child of the desktop shell.
  EXPECT_TRUE(start_background_service(windows));
  EXPECT_TRUE(log.has("Background service started directly"));
  // Asserted before copies()[0] is read, which needs at least one entry.
  ASSERT_EQ(copies().size(), 1u);
  EXPECT_EQ(copies()[0].parent_pid, sim::kExplorerPid);
}

TEST_F(ServiceControlTest, StartingRunsTheTaskOnceAndFindsTheRunningCopy) {
  ASSERT_TRUE(register_startup(*machine_));
  // Registering prepares the next logon and does not itself start the program.
  EXPECT_FALSE(is_service_running(*machine_));
  test_support::LogCapture log("auto_booster_service");

  EXPECT_TRUE(start_background_service(*machine_));
  EXPECT_TRUE(log.has("Background service started via Task Scheduler"));
  EXPECT_TRUE(is_service_running(*machine_));
  // A second start succeeds without launching anything, so the count below stays at 1.
  EXPECT_TRUE(start_background_service(*machine_));
  EXPECT_TRUE(log.has("Service is already running"));
  EXPECT_EQ(copies().size(), 1u);
}

TEST_F(ServiceControlTest, TheRunningCopyIsFoundByItsImageInTheUsersOwnSessionOnly) {
  // The service's name appears just in this editor's arguments. A search through command lines
  // would take it for a running copy; a search by image does not.
  sim::SimProcess editor{machine_->new_pid(),
                         sim::kExplorerPid,
                         "notepad.exe",
                         R"(C:\Windows\notepad.exe)",
                         {R"(C:\Windows\notepad.exe)", R"(C:\Temp\auto_booster_service.exe.txt)"}};
  machine_->process_table().add(editor);
  // The same image, but under another user in session 2, so it must be neither reported nor
  // stopped.
  const auto other = add_copy("guest", 2);
  EXPECT_FALSE(is_service_running(*machine_));

  const auto own = add_copy();
  EXPECT_TRUE(is_service_running(*machine_));
  EXPECT_TRUE(stop_background_service(*machine_));
  // The user's copy has ended and the guest's is untouched.
  EXPECT_THAT(copies(), ElementsAre(other));
  EXPECT_TRUE(stop_background_service(*machine_));  // none of the user's runs: nothing to do
}

TEST_F(ServiceControlTest, StoppingACopyThatRefusesToEndIsAFailure) {
  add_copy("", sim::kUserSession, true);  // elevated, and this program is not
  test_support::LogCapture log("auto_booster_service");
  EXPECT_FALSE(stop_background_service(*machine_));
  EXPECT_EQ(copies().size(), 1u);
  // The same copy can be ended once the program has administrator rights, so the failure above
  // came from missing rights and not from overlooking the process.
  machine_->set_admin(true);
  EXPECT_TRUE(stop_background_service(*machine_));
  EXPECT_TRUE(copies().empty());
}

}  // namespace
}  // namespace booster

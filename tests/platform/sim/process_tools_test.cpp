/*
 * Runs command-line tools and file operations against a simulated PC and compares the results with
 * the machine's own state. Tests act through `processes()` or the fixture's `run()`, then look at
 * the process table, the files or the output to see what really changed. The fixture builds a new
 * machine for each test, so killed processes and granted rights don't carry over. That machine
 * starts with a standard user, so the tests about rights check the refusals first and call
 * `set_admin(true)` afterwards.
 */
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/state/process_table.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr const char* kChrome = R"(C:\Program Files\Google\Chrome\Application\chrome.exe)";

class ProcessToolsTest : public SimTest {
 protected:
  // Relies on `named()` ignoring case: the first test counts "Spotify.exe" and then fetches the
  // same process as "spotify.exe".
  std::size_t count(std::string_view image) {
    return machine_->process_table().named(image).size();
  }
};

TEST_F(ProcessToolsTest, FreshPcRunsBackgroundProgramsUnderTheShell) {
  auto& processes = machine_->processes();
  const auto list = processes.list_processes().value();
  EXPECT_EQ(count("chrome.exe"), 3u);
  EXPECT_EQ(count("Discord.exe"), 2u);
  for (const char* image : {"Spotify.exe", "steam.exe", "EpicGamesLauncher.exe", "OneDrive.exe",
                            "msedge.exe", "explorer.exe", "Torvane.exe"}) {
    EXPECT_EQ(count(image), 1u) << image;
  }
  // `at(0)` throws if the image isn't in the table, so a missing process ends the test instead of
  // reading past the end of an empty vector.
  const auto spotify = machine_->process_table().named("spotify.exe").at(0);
  EXPECT_EQ(spotify.parent_pid, sim::kExplorerPid);
  EXPECT_EQ(processes.process_path(spotify.pid),
            R"(C:\Users\gamer\AppData\Roaming\Spotify\Spotify.exe)");
  // 180 MiB is 188,743,680 bytes, or 184,320 KiB, which is the figure the tasklist test expects in
  // its CSV line. Change both together.
  EXPECT_EQ(processes.process_memory(spotify.pid), 180u * 1024 * 1024);
  EXPECT_EQ(processes.current_pid(), sim::kOwnPid);

  // A standard user may not look into a service's process; an administrator may.
  const auto service = machine_->process_table().named("svchost.exe").at(0);
  // The same query is made twice and only the rights change in between, so the refusal must come
  // before `set_admin(true)`. The second answer also shows that the program's path is the first
  // element of the command line.
  EXPECT_EQ(processes.process_command_line(service.pid), std::nullopt);
  machine_->set_admin(true);
  EXPECT_EQ(
      processes.process_command_line(service.pid),
      (std::vector<std::string>{R"(C:\Windows\System32\svchost.exe)", "-k", "netsvcs", "-p"}));
}

TEST_F(ProcessToolsTest, TaskkillEndsEveryProcessOfAnImageAndRefusesElevatedOnes) {
  const auto chrome = run({"taskkill", "/F", "/IM", "chrome.exe"});
  EXPECT_EQ(chrome.exit_code, 0);
  // One line is printed per ended process, so the 3 newlines correspond to the three chrome.exe
  // processes of a fresh PC.
  EXPECT_EQ(std::count(chrome.out.begin(), chrome.out.end(), '\n'), 3);
  EXPECT_THAT(chrome.out, HasSubstr("SUCCESS: The process \"chrome.exe\" with PID "));
  EXPECT_EQ(count("chrome.exe"), 0u);

  // An image that matches nothing gives 128, while a match that may not be ended gives 1, so
  // callers can tell the two apart. The message goes to `err`, not `out`.
  const auto missing = run({"taskkill", "/F", "/IM", "nothing.exe"});
  EXPECT_EQ(missing.exit_code, 128);
  EXPECT_EQ(missing.err, "ERROR: The process \"nothing.exe\" not found.\r\n");

  const auto service = run({"taskkill", "/F", "/IM", "svchost.exe"});
  EXPECT_EQ(service.exit_code, 1);
  EXPECT_THAT(service.err, HasSubstr("Reason: Access is denied."));
  // Both service processes must still be there, which shows that the refused command ended neither
  // of them.
  EXPECT_EQ(count("svchost.exe"), 2u);

  // /T takes the children along.
  const auto steam = machine_->process_table().named("steam.exe").at(0);
  // `/PID` names just the one steam.exe process, so steamwebhelper.exe can only disappear because
  // `/T` follows the parent link.
  const auto tree = run({"taskkill", "/F", "/T", "/PID", std::to_string(steam.pid)});
  EXPECT_EQ(tree.exit_code, 0);
  EXPECT_EQ(count("steamwebhelper.exe"), 0u);
  EXPECT_EQ(count("steam.exe"), 0u);
}

TEST_F(ProcessToolsTest, TasklistFiltersByImageAndPrintsCsv) {
  // `/NH` drops the header row, so the whole output is one line and can be compared exactly.
  const auto csv = run({"tasklist", "/FI", "IMAGENAME eq Spotify.exe", "/FO", "CSV", "/NH"});
  const auto spotify = machine_->process_table().named("Spotify.exe").at(0);
  // The memory column is in KiB with a thousands separator: 180 * 1024 = 184,320.
  EXPECT_EQ(csv.out, "\"Spotify.exe\",\"" + std::to_string(spotify.pid) +
                         "\",\"Console\",\"1\",\"184,320 K\"\r\n");
  EXPECT_EQ(run({"tasklist", "/FI", "IMAGENAME eq none.exe"}).out,
            "INFO: No tasks are running which match the specified criteria.\r\n");
  EXPECT_THAT(run({"tasklist"}).out, HasSubstr("Image Name                     PID Session Name"));
}

TEST_F(ProcessToolsTest, StartingAnInstalledProgramAddsItUnderTheShell) {
  ASSERT_TRUE(machine_->processes().start_detached({kChrome}));
  // Three chrome.exe processes run on a fresh PC, so one more start makes four. The next check
  // shows that a path without an installed program is refused.
  EXPECT_EQ(count("chrome.exe"), 4u);
  EXPECT_FALSE(machine_->processes().start_detached({R"(C:\Program Files\Missing\missing.exe)"}));

  // Discord's launcher starts the newest version only when told which program to start.
  const std::string update = R"(C:\Users\gamer\AppData\Local\Discord\Update.exe)";
  // Ends the two Discord processes of a fresh PC first, so the counts below show only what the
  // launcher started.
  run({"taskkill", "/F", "/IM", "Discord.exe"});
  // Starting the launcher succeeds even without arguments, so the return value can't show whether
  // Discord came up. The count can.
  EXPECT_TRUE(machine_->processes().start_detached({update}));
  EXPECT_EQ(count("Discord.exe"), 0u);
  EXPECT_TRUE(machine_->processes().start_detached({update, "--processStart", "Discord.exe"}));
  const auto discord = machine_->process_table().named("Discord.exe");
  // Must be an assertion that stops the test, because the next line indexes element 0.
  ASSERT_EQ(discord.size(), 1u);
  EXPECT_EQ(discord[0].path, R"(C:\Users\gamer\AppData\Local\Discord\app-1.0.9147\Discord.exe)");
}

TEST_F(ProcessToolsTest, EndingAProcessReleasesTheFilesItHeld) {
  const std::string log = R"(C:\Users\gamer\AppData\Local\Temp\chrome_installer.log)";
  // The refusal has to come first: the same call succeeding after chrome.exe is gone shows that
  // the running process was the obstacle, not the path or the user's rights.
  EXPECT_FALSE(machine_->files().remove_file(log));
  run({"taskkill", "/F", "/IM", "chrome.exe"});
  EXPECT_TRUE(machine_->files().remove_file(log));
}

TEST_F(ProcessToolsTest, ProcessesAndTheirHeldFilesSurviveASave) {
  // Makes the table differ from that of a fresh PC. Without this, a load that ignored the file and
  // built a fresh machine could pass the comparison below.
  run({"taskkill", "/F", "/IM", "spotify.exe"});
  const auto state = sandbox_.path() / "state.json";
  ASSERT_TRUE(machine_->save(state));
  const auto loaded = sim::Machine::load({.sandbox = sandbox_.path()}, state);
  EXPECT_EQ(loaded->process_table().all(), machine_->process_table().all());
  // The hold on the log must come back with the process, or the loaded machine would let the file
  // go.
  EXPECT_FALSE(
      loaded->files().remove_file(R"(C:\Users\gamer\AppData\Local\Temp\chrome_installer.log)"));
  // New processes get ids of their own.
  ASSERT_TRUE(loaded->processes().start_detached({kChrome}));
  // The set drops duplicates, so its size equals the old process count plus one only if the new
  // process got an id that no loaded process has. The comparison uses `machine_`, whose table
  // doesn't see the start made on `loaded`.
  std::set<std::uint32_t> pids;
  for (const auto& process : loaded->process_table().all()) pids.insert(process.pid);
  EXPECT_EQ(pids.size(), machine_->process_table().all().size() + 1);
}

TEST_F(ProcessToolsTest, RepairToolsNeedAdministratorRightsAndTakeTheirScriptedTime) {
  const auto refused =
      run({"cmd.exe", "/c", "DISM", "/Online", "/Cleanup-Image", "/RestoreHealth"});
  // The exit code passes through cmd.exe unchanged. The two tools refuse differently: DISM with
  // 740, sfc with 1.
  EXPECT_EQ(refused.exit_code, 740);
  EXPECT_THAT(refused.out, HasSubstr("Elevated permissions are required to run DISM."));
  EXPECT_EQ(run({"sfc", "/scannow"}).exit_code, 1);

  machine_->set_admin(true);
  // Scripts sfc to take 90 seconds and then end with exit code 3, the two values checked below.
  machine_->script_run("sfc", {90s, 3});
  // Uses `start()` instead of the fixture's `run()` so that the test can look at the child before
  // and after it moves the clock. The 90 seconds pass on the virtual clock, with no real waiting.
  auto child = machine_->processes().start({"cmd.exe", "/c", "sfc", "/scannow"});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->poll(), std::nullopt);
  machine_->virtual_clock()->advance(90s);
  EXPECT_EQ(child->poll(), 3u);
}

TEST_F(ProcessToolsTest, NetworkResetCommandsNeedAdministratorRightsButTheDnsFlushDoesNot) {
  // Must run before `set_admin(true)`, since the point is that flushing works for a standard user.
  EXPECT_EQ(run({"ipconfig", "/flushdns"}).exit_code, 0);
  EXPECT_EQ(run({"ipconfig", "/release"}).out,
            "\r\nWindows IP Configuration\r\n\r\nThe requested operation requires elevation.\r\n");
  EXPECT_EQ(run({"netsh", "winsock", "reset"}).exit_code, 1);
  EXPECT_EQ(run({"netsh", "int", "ip", "reset"}).exit_code, 1);
  machine_->set_admin(true);
  // Includes the commands refused above. The IP reset is spelled `int ip` there and `interface
  // ipv4` here, so both spellings have to be understood.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"ipconfig", "/release"},
                                             {"ipconfig", "/renew"},
                                             {"netsh", "winsock", "reset"},
                                             {"netsh", "interface", "ipv4", "reset"}}) {
    EXPECT_EQ(run(args).exit_code, 0) << args[1];
  }
  // The spelling "Sucessfully" is part of the expected output; correcting it only here would make
  // the test fail.
  EXPECT_THAT(run({"netsh", "winsock", "reset"}).out,
              HasSubstr("Sucessfully reset the Winsock Catalog."));
}

class SandboxTreeTest : public SimTest {
 protected:
  // Has no trailing backslash, so whatever is appended must begin with one.
  const std::string temp_ = R"(C:\Users\gamer\AppData\Local\Temp)";
};

TEST_F(SandboxTreeTest, TreesGoWithoutFollowingJunctionsAndAroundHeldFiles) {
  auto& files = machine_->sandbox();
  const auto entries = files.list_directory(temp_).value();
  // Searches by the `name` member through a projection. The assertion below must stop the test if
  // nothing is found, because the end iterator may not be dereferenced.
  const auto link =
      std::ranges::find(entries, std::string("Documents Link"), &platform::DirEntry::name);
  ASSERT_NE(link, entries.end());
  EXPECT_EQ(link->kind, platform::EntryKind::link);

  // Removing the link must leave its target alone, so the file in Documents is checked right
  // after.
  EXPECT_TRUE(files.remove_tree(temp_ + R"(\Documents Link)"));
  EXPECT_TRUE(files.is_file(R"(C:\Users\gamer\Documents\Tax return 2025.xlsx)"));

  // `false` means that something was left behind, not that nothing happened: the held settings.dat
  // stays while the crash dump beside it is deleted.
  EXPECT_FALSE(files.remove_tree(temp_ + R"(\Discord Crashes)"));  // Discord holds a file in it
  EXPECT_TRUE(files.is_file(temp_ + R"(\Discord Crashes\settings.dat)"));
  EXPECT_FALSE(files.is_file(temp_ + R"(\Discord Crashes\crash_2026-12-19.dmp)"));
  EXPECT_TRUE(files.remove_tree(temp_ + R"(\7zS4F21)"));
  EXPECT_FALSE(files.is_directory(temp_ + R"(\7zS4F21)"));
}

TEST_F(SandboxTreeTest, FolderPermissionsFollowTheUsersRights) {
  auto& files = machine_->sandbox();
  // `nullopt` stands for a folder that may not be read, which an empty list could not express.
  EXPECT_EQ(files.list_directory(R"(C:\Windows\Temp)"), std::nullopt);
  EXPECT_FALSE(files.remove_tree(R"(C:\Windows\SoftwareDistribution\Download\5e3f9a1c2b7d4e8f)"));
  machine_->set_admin(true);
  EXPECT_TRUE(files.list_directory(R"(C:\Windows\Temp)").has_value());
  EXPECT_TRUE(files.remove_tree(R"(C:\Windows\SoftwareDistribution\Download\5e3f9a1c2b7d4e8f)"));
}

TEST_F(SandboxTreeTest, RenameNeverReplacesAnExistingEntry) {
  auto& files = machine_->sandbox();
  const std::string startup =
      R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup\)";
  // Sets up the collision: after this rename and the write below, both names exist, so the next
  // rename has a target it would have to replace. The last check covers a source that doesn't
  // exist.
  EXPECT_TRUE(files.rename(startup + "Rainmeter.lnk", startup + "Rainmeter.lnk.disabled"));
  ASSERT_TRUE(files.write_file(startup + "Rainmeter.lnk", "again"));
  EXPECT_FALSE(files.rename(startup + "Rainmeter.lnk", startup + "Rainmeter.lnk.disabled"));
  EXPECT_FALSE(files.rename(startup + "None.lnk", startup + "Other.lnk"));
}

}  // namespace
}  // namespace sim_test

/*
 * Checks the simulated PC's file system, which keeps its Windows paths under a sandbox directory
 * on the host. The tests go from the path mapping through plain reads, writes and deletes to known
 * folders with their environment variables, and end with held files, which block changes for as
 * long as their object lives.
 */
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using platform::KnownFolder;

TEST_F(SimTest, WindowsPathsMapIntoTheSandboxIgnoringCase) {
  const auto root = sandbox_.path();
  EXPECT_EQ(machine_->host_path(R"(C:\Users\gamer\AppData\Local\Temp\x.bat)"),
            root / "C/Users/gamer/AppData/Local/Temp/x.bat");
  // Parts that exist take their stored spelling, while the missing `new\x.bat` keeps the spelling
  // it was given. Forward slashes work as separators too.
  EXPECT_EQ(machine_->host_path(R"(c:/USERS\Gamer\appdata\LOCAL\temp\new\x.bat)"),
            root / "C/Users/gamer/AppData/Local/Temp/new/x.bat");
  // The first `..` cancels `Windows` and the other two have nothing left to remove, so the path
  // stays below the C directory of the sandbox.
  EXPECT_EQ(machine_->host_path(R"(C:\Windows\..\..\..\etc\passwd)"), root / "C/etc/passwd");
  // A path needs a drive and a root: relative, network share and drive-relative forms map to an
  // empty path, as do a forbidden character and empty input.
  for (const char* outside : {"relative\\x", R"(\\server\share\x)", "C:x", R"(C:\a|b)", ""}) {
    EXPECT_TRUE(machine_->host_path(outside).empty()) << outside;
  }

  ASSERT_TRUE(machine_->files().write_file(R"(C:\ProgramData\Data.TXT)", "one"));
  // Must overwrite the file above and not create a second one beside it, even where the host's
  // file system tells upper from lower case.
  ASSERT_TRUE(machine_->files().write_file(R"(c:\programdata\data.txt)", "two"));
  EXPECT_EQ(machine_->files().read_file(R"(C:\PROGRAMDATA\DATA.txt)"), "two");
  // Writing doesn't create missing parent folders.
  EXPECT_FALSE(machine_->files().write_file(R"(C:\NoSuchFolder\x.txt)", "x"));
  EXPECT_TRUE(machine_->files().remove_file(R"(C:\ProgramData\data.txt)"));
  EXPECT_FALSE(machine_->files().remove_file(R"(C:\ProgramData\data.txt)"));
}

TEST_F(SimTest, KnownFoldersAndEnvironmentDescribeTheGamersPc) {
  auto& system = machine_->system();
  const struct {
    KnownFolder folder;
    // Null where no variable is checked for the folder. The temp folder appears twice, the second
    // time in lower case, to show that variable names ignore case.
    const char* variable;
  } folders[] = {
      {KnownFolder::roaming_app_data, "APPDATA"},
      {KnownFolder::local_app_data, "LOCALAPPDATA"},
      {KnownFolder::program_data, "ProgramData"},
      {KnownFolder::program_files, "ProgramFiles"},
      {KnownFolder::windows, "SystemRoot"},
      {KnownFolder::temp, "TEMP"},
      {KnownFolder::temp, "tmp"},
      {KnownFolder::user_profile, "USERPROFILE"},
      {KnownFolder::system32, nullptr},
      {KnownFolder::startup, nullptr},
      {KnownFolder::public_desktop, nullptr},
  };
  for (const auto& f : folders) {
    const auto path = system.known_folder(f.folder);
    ASSERT_TRUE(path);
    // A known folder must exist in the sandbox, not just have a name.
    EXPECT_TRUE(machine_->files().is_directory(*path)) << *path;
    if (f.variable) {
      EXPECT_EQ(system.environment(f.variable), path) << f.variable;
    }
  }
  EXPECT_EQ(system.known_folder(KnownFolder::startup),
            R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)");
  EXPECT_EQ(system.environment("USERNAME"), "gamer");
  EXPECT_FALSE(system.environment("NOT_SET"));
  // Restore points depend on these files: with srwmi.dll removed, the PowerShell tests expect
  // checkpoints to fail.
  EXPECT_TRUE(machine_->files().is_file(R"(C:\Windows\System32\srcore.dll)"));
  EXPECT_TRUE(machine_->files().is_file(R"(C:\Windows\System32\srwmi.dll)"));
}

TEST_F(SimTest, HeldFilesHaveNewNamesAndRefuseWritesAndDeletesUntilReleased) {
  auto& files = machine_->files();
  const std::string temp = R"(C:\Users\gamer\AppData\Local\Temp)";
  std::set<std::string> names;
  // All twenty stay held together, so each new name has to differ from those in use; the set would
  // shrink on a repeat.
  std::vector<std::unique_ptr<platform::HeldFile>> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(files.create_held_file(temp, "trv_elev_", ".bat", "data"));
    ASSERT_TRUE(held.back());
    names.insert(held.back()->path());
  }
  EXPECT_EQ(names.size(), held.size());
  const std::string& path = held.front()->path();
  // The extra 1 skips the backslash after the folder.
  const std::string name = path.substr(temp.size() + 1);
  EXPECT_TRUE(name.starts_with("trv_elev_") && name.ends_with(".bat")) << name;
  // At least 8 characters must stand between prefix and suffix: 13 for the fixed parts, so 21 or
  // more in total.
  EXPECT_GE(name.size(), std::string("trv_elev_.bat").size() + 8);

  // A hold still allows reading, and the refused write must leave the content as it was.
  EXPECT_EQ(files.read_file(path), "data");
  EXPECT_FALSE(files.write_file(path, "other"));
  EXPECT_FALSE(files.remove_file(path));
  EXPECT_EQ(files.read_file(path), "data");
  EXPECT_FALSE(files.create_held_file(R"(C:\NoSuchFolder)", "a", ".b", ""));

  // Copied first, since `path` may refer into the object that the reset destroys.
  const std::string kept = path;
  held.front().reset();
  EXPECT_TRUE(files.write_file(kept, "other"));
  EXPECT_TRUE(files.remove_file(kept));
}

}  // namespace
}  // namespace sim_test

#include "platform/win32/system_info.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win32/file_system.h"
#include "platform/win32/wide.h"
#include "platform/win32/wmi.h"

namespace win32 {
namespace {

using platform::KnownFolder;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The test prefix is set to Windows 10.
TEST(SystemInfoTest, VersionIsTheRunningWindows) {
  SystemInfo system;
  const auto version = system.windows_version();
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->major, 10u);
  EXPECT_EQ(version->minor, 0u);
  EXPECT_GE(version->build, 10240u);
}

TEST(SystemInfoTest, EnvironmentAnswersSetValuesWhateverTheirLength) {
  SystemInfo system;
  const std::wstring long_value = std::wstring(600, L'x') + L"–日本";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TORVANE_TEST_LONG", long_value.c_str()));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TORVANE_TEST_EMPTY", L""));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TORVANE_TEST_UNSET", nullptr));

  EXPECT_EQ(system.environment("TORVANE_TEST_LONG"), to_utf8(long_value));
  EXPECT_EQ(system.environment("torvane_test_long"), to_utf8(long_value));
  EXPECT_EQ(system.environment("TORVANE_TEST_EMPTY"), "");
  EXPECT_EQ(system.environment("TORVANE_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(system.environment(""), std::nullopt);
}

TEST(SystemInfoTest, KnownFoldersAreExistingAbsolutePaths) {
  SystemInfo system;
  FileSystem files;
  const KnownFolder folders[] = {
      KnownFolder::roaming_app_data,
      KnownFolder::local_app_data,
      KnownFolder::program_data,
      KnownFolder::program_files,
      KnownFolder::windows,
      KnownFolder::system32,
      KnownFolder::temp,
      KnownFolder::startup,
      KnownFolder::public_desktop,
      KnownFolder::user_profile,
  };
  for (const KnownFolder folder : folders) {
    SCOPED_TRACE(static_cast<int>(folder));
    const auto path = system.known_folder(folder);
    ASSERT_TRUE(path.has_value());
    ASSERT_GT(path->size(), 3u);
    EXPECT_EQ(path->substr(1, 2), ":\\") << *path;
    EXPECT_NE(path->back(), '\\') << *path;
    EXPECT_TRUE(files.is_directory(*path)) << *path;
  }
}

TEST(SystemInfoTest, FoldersAgreeWithTheEnvironment) {
  SystemInfo system;
  const std::pair<KnownFolder, const char*> pairs[] = {
      {KnownFolder::windows, "SystemRoot"},          {KnownFolder::roaming_app_data, "APPDATA"},
      {KnownFolder::local_app_data, "LOCALAPPDATA"}, {KnownFolder::program_data, "ProgramData"},
      {KnownFolder::program_files, "ProgramFiles"},  {KnownFolder::user_profile, "USERPROFILE"},
  };
  for (const auto& [folder, variable] : pairs) {
    SCOPED_TRACE(variable);
    const auto value = system.environment(variable);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(lower(system.known_folder(folder).value_or("")), lower(*value));
  }
  EXPECT_EQ(lower(system.known_folder(KnownFolder::system32).value_or("")),
            lower(system.known_folder(KnownFolder::windows).value_or("") + "\\system32"));
}

TEST(SystemInfoTest, IdentityAndWmiNamesComeFromWindows) {
  SystemInfo system;
  const auto name = system.computer_name();
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
  win32::Wmi wmi;
  const auto processors = wmi.instance_names("Win32_Processor");
  ASSERT_TRUE(processors.has_value());
  ASSERT_FALSE(processors->empty());
  EXPECT_FALSE(processors->front().empty());
  // first_mac_address is not run here: Wine's adapter list (GetAdaptersAddresses) blocks in
  // this sandbox. The identifier's text from these parts is tested on the simulated PC.
}

}  // namespace
}  // namespace win32

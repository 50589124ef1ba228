#include "platform/win32/file_system.h"

#include <windows.h>

#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/test_support.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using namespace std::chrono_literals;

std::wstring wide(const std::string& text) { return to_wide(text).value(); }

// Answers GetLastError of an open for `access` with every sharing allowed, or 0 when it opened.
DWORD open_error(const std::string& path, DWORD access) {
  const UniqueKernelHandle file(::CreateFileW(
      wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file ? ERROR_SUCCESS : ::GetLastError();
}

class FileSystemTest : public ::testing::Test {
 protected:
  testing::ScratchDir dir_;
  FileSystem files_;
};

TEST_F(FileSystemTest, WriteReplacesTheWholeFileAndLeavesNothingBeside) {
  const std::string path = dir_.file("Grüße.json");
  const std::string data("binary\0data \xE6\x97\xA5\r\n", 18);
  ASSERT_TRUE(files_.write_file(path, "an older and longer content"));
  ASSERT_TRUE(files_.write_file(path, data));
  EXPECT_EQ(files_.read_file(path), data);
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"Grüße.json"});
}

TEST_F(FileSystemTest, MissingPlacesFailPlainly) {
  const std::string missing = dir_.file("missing.txt");
  EXPECT_EQ(files_.read_file(missing), std::nullopt);
  EXPECT_EQ(files_.read_file(dir_.path()), std::nullopt);
  EXPECT_FALSE(files_.remove_file(missing));
  EXPECT_FALSE(files_.write_file(dir_.file("no-folder\\file.txt"), "x"));
  EXPECT_EQ(files_.create_held_file(dir_.file("no-folder"), "p", ".bat", "x"), nullptr);
}

TEST_F(FileSystemTest, FilesAndFoldersAreToldApart) {
  const std::string file = dir_.file("file.txt");
  ASSERT_TRUE(files_.write_file(file, ""));
  EXPECT_TRUE(files_.is_file(file));
  EXPECT_FALSE(files_.is_directory(file));
  EXPECT_TRUE(files_.is_directory(dir_.path()));
  EXPECT_FALSE(files_.is_file(dir_.path()));
  EXPECT_FALSE(files_.is_file(dir_.file("missing")));
  EXPECT_FALSE(files_.is_directory(dir_.file("missing")));

  EXPECT_TRUE(files_.remove_file(file));
  EXPECT_FALSE(files_.is_file(file));
}

TEST_F(FileSystemTest, HeldFileIsNamedNewAndHoldsTheData) {
  const auto held = files_.create_held_file(dir_.path(), "trv_elev_", ".bat", "@echo off\r\n");
  ASSERT_NE(held, nullptr);
  const std::regex name(R"(trv_elev_[0-9a-f]{16}\.bat)");
  ASSERT_EQ(held->path().substr(0, dir_.path().size() + 1), dir_.path() + "\\");
  EXPECT_TRUE(std::regex_match(held->path().substr(dir_.path().size() + 1), name)) << held->path();
  EXPECT_EQ(files_.read_file(held->path()), "@echo off\r\n");

  const auto other = files_.create_held_file(dir_.path(), "trv_elev_", ".bat", "");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->path(), held->path());
}

TEST_F(FileSystemTest, HeldFileCanBeReadButNotWrittenRenamedOrDeletedUntilReleased) {
  auto held = files_.create_held_file(dir_.path(), "held_", ".txt", "content");
  ASSERT_NE(held, nullptr);
  const std::string path = held->path();

  EXPECT_EQ(open_error(path, GENERIC_READ), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(open_error(path, GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(open_error(path, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(::MoveFileExW(wide(path).c_str(), wide(dir_.file("renamed.txt")).c_str(), 0));
  EXPECT_FALSE(::DeleteFileW(wide(path).c_str()));
  EXPECT_FALSE(files_.write_file(path, "replaced"));
  EXPECT_EQ(files_.read_file(path), "content");

  held.reset();
  EXPECT_EQ(open_error(path, GENERIC_WRITE), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(files_.remove_file(path));
}

TEST_F(FileSystemTest, CommandInterpreterRunsAHeldBatchFile) {
  const auto held = files_.create_held_file(dir_.path(), "trv_", ".bat",
                                            "@echo off\r\necho held batch ran\r\nexit /b 4\r\n");
  ASSERT_NE(held, nullptr);
  Processes processes;
  const auto outcome = processes.run({"cmd", "/c", held->path()}, 30s);
  ASSERT_TRUE(outcome) << outcome.message;
  EXPECT_EQ(outcome.output->out, "held batch ran\r\n");
  EXPECT_EQ(outcome.output->exit_code, 4);
}

}  // namespace
}  // namespace win32

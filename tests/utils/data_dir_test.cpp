#include "utils/data_dir.h"

#include <fstream>

#include <gtest/gtest.h>

#include "test_support/sandbox.h"

namespace {

namespace fs = std::filesystem;

class DataDirTest : public ::testing::Test {
 protected:
  DataDirTest() {
    fs::create_directories(exe_dir_);
    fs::create_directories(home_);
    // A folder below a plain file cannot hold files, whoever runs the test.
    std::ofstream(sandbox_.path() / "file") << "x";
  }

  test_support::Sandbox sandbox_;
  fs::path exe_dir_ = sandbox_.path() / "portable";
  fs::path unwritable_ = sandbox_.path() / "file" / "program";
  fs::path appdata_ = sandbox_.path() / "Roaming";
  fs::path home_ = sandbox_.path() / "home";
};

TEST_F(DataDirTest, WritableExecutableFolderIsTheDataFolder) {
  EXPECT_EQ(utils::_get_data_dir(exe_dir_, appdata_, home_), exe_dir_);
  EXPECT_FALSE(fs::exists(exe_dir_ / utils::kWriteTestName));
  EXPECT_FALSE(fs::exists(appdata_));
}

TEST_F(DataDirTest, UnwritableExecutableFolderFallsBackToAppdata) {
  EXPECT_EQ(utils::_get_data_dir(unwritable_, appdata_, home_), appdata_ / "Torvane");
  EXPECT_TRUE(fs::is_directory(appdata_ / "Torvane"));
}

TEST_F(DataDirTest, WithoutAppdataTheHomeFolderTakesItsPlace) {
  EXPECT_EQ(utils::_get_data_dir(unwritable_, std::nullopt, home_), home_ / "Torvane");
  EXPECT_TRUE(fs::is_directory(home_ / "Torvane"));
}

TEST_F(DataDirTest, NoFolderAtAllIsAnswered) {
  EXPECT_EQ(utils::_get_data_dir(unwritable_, sandbox_.path() / "file", home_), std::nullopt);
}

}  // namespace

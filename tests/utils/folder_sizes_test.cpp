#include "utils/folder_sizes.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "test_support/sandbox.h"

namespace utils {
namespace {

// A folder of the test's own with a junction to a second one, as installers leave in TEMP.
constexpr const char* kRoot = R"(C:\Data\Temp)";
constexpr const char* kOther = R"(C:\Data\Documents)";

class FolderSizesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()});
    auto& files = machine_->sandbox();
    files.make_directories(kRoot);
    files.make_directories(kOther);
    ASSERT_TRUE(files.make_junction(std::string(kRoot) + "\\Documents Link", kOther));
  }

  void file(const std::string& path, std::size_t bytes) {
    auto& files = machine_->sandbox();
    files.make_directories(path.substr(0, path.rfind('\\')));
    ASSERT_TRUE(files.write_file(path, std::string(bytes, 'x')));
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
};

TEST_F(FolderSizesTest, WalksEveryFolderButNeverFollowsAJunction) {
  file(std::string(kRoot) + "\\a.tmp", 100);
  file(std::string(kRoot) + "\\deep\\er\\b.tmp", 20);
  file(std::string(kOther) + "\\big.iso", 5000);  // reached only through the junction
  const auto sum = sum_folder(machine_->files(), kRoot);
  EXPECT_EQ(sum.bytes, 120u);
  EXPECT_FALSE(sum.cut_short);
}

TEST_F(FolderSizesTest, CountsAFileOnceWhateverTheNamesThatReachIt) {
  file(std::string(kRoot) + "\\a.tmp", 100);
  file(std::string(kRoot) + "\\inner\\b.tmp", 10);
  file(std::string(kOther) + "\\doc.txt", 7);
  const std::vector<std::string> roots = {
      kRoot,
      R"(C:\DATA\TEMP\)",                       // the same folder in other case
      std::string(kRoot) + "\\inner",           // inside the first
      std::string(kRoot) + "\\Documents Link",  // a junction to the other folder
      kOther,                                   // that folder again
      R"(C:\Does\Not\Exist)",
  };
  EXPECT_EQ(sum_folders(machine_->files(), roots), 117u);
}

TEST_F(FolderSizesTest, OneFolderIsCutWithinAFewHundredEntriesOfItsBound) {
  const auto host = machine_->host_path(std::string(kRoot) + "\\many");
  std::filesystem::create_directories(host);
  for (int i = 0; i < 3000; ++i) {
    std::ofstream(host / ("f" + std::to_string(i)), std::ios::binary) << 'x';
  }
  const auto sum =
      sum_folder(machine_->files(), kRoot, [](std::uint64_t bytes) { return bytes >= 1000; });
  EXPECT_TRUE(sum.cut_short);
  EXPECT_GE(sum.bytes, 1000u);
  EXPECT_LT(sum.bytes, 1000u + kWalkCheckEvery);
}

}  // namespace
}  // namespace utils

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/file_system.h"
#include "platform/win32/test_support.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::DirEntry;
using platform::EntryKind;

std::wstring wide(const std::string& text) { return to_wide(text).value(); }

class FoldersTest : public ::testing::Test {
 protected:
  ~FoldersTest() override {
    for (const auto& name : dir_.entries()) (void)files_.remove_tree(dir_.file(name));
  }

  std::string folder(const std::string& path) {
    ::CreateDirectoryW(wide(path).c_str(), nullptr);
    return path;
  }
  void file(const std::string& path) { ASSERT_TRUE(files_.write_file(path, "data")); }

  std::vector<DirEntry> sorted_entries(const std::string& path) {
    auto entries = files_.list_directory(path).value_or(std::vector<DirEntry>{});
    std::ranges::sort(entries, {}, &DirEntry::name);
    return entries;
  }

  // A folder link, when this system lets an unprivileged process make one.
  bool link(const std::string& at, const std::string& target) {
    return ::CreateSymbolicLinkW(wide(at).c_str(), wide(target).c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY |
                                     SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != FALSE;
  }

  testing::ScratchDir dir_;
  FileSystem files_;
};

TEST_F(FoldersTest, ListingNamesEachEntryWithItsKind) {
  const std::string tree = folder(dir_.file("tree"));
  file(tree + "\\a.txt");
  folder(tree + "\\sub");
  EXPECT_EQ(sorted_entries(tree),
            (std::vector<DirEntry>{{"a.txt", EntryKind::file}, {"sub", EntryKind::directory}}));
  EXPECT_EQ(files_.list_directory(tree + "\\missing"), std::nullopt);
  EXPECT_EQ(files_.list_directory(tree + "\\a.txt"), std::nullopt);
  EXPECT_EQ(files_.list_directory(tree + "\\sub"), std::vector<DirEntry>{});
}

TEST_F(FoldersTest, RemoveTreeGoesOnPastAHeldFileAndFinishesOnceItIsReleased) {
  std::string deep = folder(dir_.file("temp"));
  const std::string top = deep;
  // Deeper than MAX_PATH, as browser caches get.
  while (deep.size() < 320) deep = folder(deep + "\\cache_level_folder");
  file(deep + "\\blob.bin");
  file(top + "\\a.log");
  const std::string busy = folder(top + "\\busy");
  auto held = files_.create_held_file(busy, "lock", ".tmp", "in use");
  ASSERT_NE(held, nullptr);

  EXPECT_FALSE(files_.remove_tree(top));
  EXPECT_EQ(sorted_entries(top), (std::vector<DirEntry>{{"busy", EntryKind::directory}}));
  EXPECT_TRUE(files_.is_file(held->path()));

  held.reset();
  EXPECT_TRUE(files_.remove_tree(top));
  EXPECT_FALSE(files_.is_directory(top));
  EXPECT_TRUE(files_.remove_tree(top));  // nothing left is no failure
}

TEST_F(FoldersTest, RemoveTreeTakesALinkAndLeavesItsTarget) {
  const std::string target = folder(dir_.file("documents"));
  file(target + "\\keep.txt");
  const std::string temp = folder(dir_.file("temp"));
  if (!link(temp + "\\docs", target)) GTEST_SKIP() << "no folder links here";
  const DWORD attributes = ::GetFileAttributesW(wide(temp + "\\docs").c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "folder links are not reparse points here";
  }

  EXPECT_EQ(sorted_entries(temp), (std::vector<DirEntry>{{"docs", EntryKind::link}}));
  EXPECT_TRUE(files_.remove_tree(temp));
  EXPECT_TRUE(files_.is_file(target + "\\keep.txt"));
}

TEST_F(FoldersTest, RenameMovesAFileButNeverOverAnother) {
  const std::string from = dir_.file("Spotify.lnk");
  file(from);
  EXPECT_TRUE(files_.rename(from, from + ".disabled"));
  EXPECT_TRUE(files_.is_file(from + ".disabled"));
  file(from);
  EXPECT_FALSE(files_.rename(from, from + ".disabled"));
  EXPECT_FALSE(files_.rename(dir_.file("missing"), dir_.file("other")));
}

}  // namespace
}  // namespace win32

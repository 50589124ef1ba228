#include "utils/windows_version.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

struct VersionCase {
  platform::VersionNumbers numbers;
  bool win11;
  bool win10;
  const char* display_name;
};

TEST(WindowsVersion, RecordFollowsMajorAndBuild) {
  const VersionCase cases[] = {
      {{10, 0, 22000}, true, false, "Windows 11"}, {{10, 0, 22631}, true, false, "Windows 11"},
      {{10, 0, 21999}, false, true, "Windows 10"}, {{10, 0, 19045}, false, true, "Windows 10"},
      {{6, 3, 9600}, false, false, "Windows 6.3"}, {{11, 0, 30000}, true, false, "Windows 11"},
  };
  for (const auto& c : cases) {
    const WindowsInfo info = make_windows_info(c.numbers);
    EXPECT_EQ(info.is_win11, c.win11) << c.display_name << " build " << c.numbers.build;
    EXPECT_EQ(info.is_win10, c.win10) << c.display_name << " build " << c.numbers.build;
    EXPECT_EQ(info.display_name, c.display_name);
    EXPECT_EQ(info.build, c.numbers.build);
  }
}

TEST(WindowsVersion, UnreadableNumbersGiveTheFallbackRecord) {
  const WindowsInfo info = make_windows_info(std::nullopt);
  EXPECT_EQ(info, (WindowsInfo{10, 0, 0, false, true, "Windows (unknown)"}));
}

class CountingSystem final : public platform::SystemInfo {
 public:
  std::optional<platform::VersionNumbers> windows_version() override {
    ++calls;
    return platform::VersionNumbers{10, 0, 19045};
  }
  std::optional<std::string> environment(std::string_view) override { return std::nullopt; }
  std::optional<std::string> known_folder(platform::KnownFolder) override { return std::nullopt; }
  int calls = 0;
};

TEST(WindowsVersion, IsComputedOnceAndKept) {
  CountingSystem system;
  WindowsVersion version(system);
  EXPECT_TRUE(version.is_win10());
  EXPECT_FALSE(version.is_win11());
  EXPECT_EQ(version.get_windows_info().display_name, "Windows 10");
  EXPECT_EQ(system.calls, 1);
}

}  // namespace
}  // namespace utils

#include "app/startup_checks.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/file_times.h"
#include "test_support/sandbox.h"
#include "utils/json_io.h"

namespace {

struct CentringCase {
  int width, height, left, top;
};

TEST(CentredPosition, CentresOnTheScreenButNeverLeftOrAboveIt) {
  const CentringCase cases[] = {
      {1920, 1080, 335, 115}, {2560, 1440, 655, 295}, {1251, 851, 0, 0},
      {1280, 800, 15, 0},     {1024, 768, 0, 0},      {1249, 849, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::centred_position({c.width, c.height}), QPoint(c.left, c.top))
        << c.width << "x" << c.height;
  }
}

class ChangedExecutableTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(sandbox_.path() / name) << text;
  }
  bool exists(std::string_view name) { return std::filesystem::exists(sandbox_.path() / name); }
  utils::SettingsStore store(const std::string& settings_json) {
    write("app_settings.json", settings_json);
    const auto file = utils::read_json_file(sandbox_.path() / "app_settings.json");
    return utils::SettingsStore(sandbox_.path() / "app_settings.json", file.value);
  }
  void write_benchmark_files() {
    for (const auto name : app::kBenchmarkFiles) write(std::string(name), "x");
    write("keep_me.json", "{}");
  }

  test_support::Sandbox sandbox_;
};

TEST_F(ChangedExecutableTest, NewExecutableDeletesTheBenchmarkFilesAndKeepsEveryOtherSetting) {
  write_benchmark_files();
  auto settings = store(R"({"language": "de", "_exe_mtime": "1700000000.5",
                            "disclaimer_accepted": true, "timer_resolution_value": 0.5})");
  EXPECT_TRUE(app::check_changed_executable(settings, sandbox_.path(), "1700000999.25"));
  for (const auto name : app::kBenchmarkFiles) EXPECT_FALSE(exists(name)) << name;
  EXPECT_TRUE(exists("keep_me.json"));
  const auto saved = utils::read_json_file(sandbox_.path() / "app_settings.json").value;
  EXPECT_EQ(saved, nlohmann::ordered_json::parse(R"({"language": "de",
      "_exe_mtime": "1700000999.25", "disclaimer_accepted": true,
      "timer_resolution_value": 0.5})"));
}

TEST_F(ChangedExecutableTest, UnchangedExecutableDeletesAndSavesNothing) {
  write_benchmark_files();
  const std::string original = R"({"language": "fr", "_exe_mtime": "1700000000.5"})";
  auto settings = store(original);
  EXPECT_FALSE(app::check_changed_executable(settings, sandbox_.path(), "1700000000.5"));
  for (const auto name : app::kBenchmarkFiles) EXPECT_TRUE(exists(name)) << name;
  std::ifstream in(sandbox_.path() / "app_settings.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), original) << "not rewritten";
}

TEST_F(ChangedExecutableTest, FirstStartWritesTheLanguageAndTheTimeAtOnce) {
  utils::SettingsStore settings(sandbox_.path() / "app_settings.json", {{"language", "ja"}});
  EXPECT_TRUE(app::check_changed_executable(settings, sandbox_.path(), "1700000000.0"));
  const auto saved = utils::read_json_file(sandbox_.path() / "app_settings.json").value;
  EXPECT_EQ(saved,
            nlohmann::ordered_json::parse(R"({"language": "ja", "_exe_mtime": "1700000000.0"})"));
}

TEST_F(ChangedExecutableTest, ModificationTimeReadsBackAsTheSameNumber) {
  write("program", "x");
  const auto file = sandbox_.path() / "program";
  const std::chrono::system_clock::time_point second{std::chrono::seconds(1700000000)};
  ASSERT_TRUE(platform::set_file_write_time(file, second + std::chrono::milliseconds(125)));
  EXPECT_EQ(app::modification_time_text(file), "1700000000.125");
  ASSERT_TRUE(platform::set_file_write_time(file, second));
  EXPECT_EQ(app::modification_time_text(file), "1700000000.0");
  EXPECT_EQ(app::modification_time_text(sandbox_.path() / "missing"), std::nullopt);
}

}  // namespace

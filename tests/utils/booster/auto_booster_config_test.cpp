/*
 * Runs ConfigStore against a real file in a sandbox and checks what it loads, what it writes and
 * what it does when loading or saving fails. Where two programs are involved, a test builds two
 * stores on the same path and the same lock object, told apart by their Engine. Changes go in as
 * functions passed to update(), and the result is read back from the file, as bytes against a
 * fixture or as parsed JSON. The last test needs no store and calls the typed setting readers
 * directly.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "utils/booster/auto_booster_config.h"

#ifdef _WIN32
#include "platform/win32/process_locks.h"
using Locks = win32::ProcessLocks;
#else
#include "platform/host/process_locks.h"
using Locks = host::ProcessLocks;
#endif

namespace booster {
namespace {

using nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Binary mode keeps line endings as they are on disk, so comparisons with a fixture are byte for
// byte. A file that cannot be opened reads as an empty string.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text is complete on disk
  // before a store reads it. Earlier content is replaced.
  std::ofstream(file, std::ios::binary) << text;
}

std::string fixture(const char* name) {
  return read_text(std::filesystem::path(TORVANE_BOOSTER_TESTDATA) / name);
}

// Changes that edit one thing each, as the programs make them.
void add_boost(BoosterConfig& config) {
  // The counter must already hold a number: a missing key would be inserted as null, and
  // get<int>() throws on null.
  auto& boosts = config["stats"]["total_boosts"];
  boosts = boosts.get<int>() + 1;
}

class ConfigStoreTest : public ::testing::Test {
 protected:
  // Declared before file_, whose initializer takes its path from here.
  test_support::Sandbox sandbox_;
  std::filesystem::path file_ = sandbox_.path() / std::string(CONFIG_FILE);
  Locks locks_;
};

TEST_F(ConfigStoreTest, WithoutAFileTheDefaultsRunAndTheFirstSaveWritesThemExactly) {
  ConfigStore store(file_, Engine::background, locks_);
  EXPECT_EQ(store.config(), default_config(Engine::background));
  EXPECT_FALSE(std::filesystem::exists(file_));

  // A change that does nothing still makes update() write, which here creates the file.
  ASSERT_TRUE(store.update([](BoosterConfig&) {}));
  EXPECT_EQ(read_text(file_), fixture("default_background.json"));
}

TEST_F(ConfigStoreTest, AHandEditedFileKeepsItsKeysAfterTheDefaultsInTheFileForm) {
  write_text(file_, fixture("partial_edited.json"));
  ConfigStore store(file_, Engine::background, locks_);
  EXPECT_TRUE(setting_bool(store.settings(), "aggressive_mode", false));

  ASSERT_TRUE(store.update([](BoosterConfig& config) {
    add_boost(config);
    // 1234.5625 is 1234 + 9/16 and exact in binary, so no representation error reaches the saved
    // text.
    config["stats"]["total_ram_freed_mb"] = 1234.5625;
  }));
  EXPECT_EQ(read_text(file_), fixture("partial_edited_saved.json"));
}

TEST_F(ConfigStoreTest, TheInAppBoosterKnowsTheRememberedListsOnlyFromTheFile) {
  EXPECT_FALSE(ConfigStore(file_, Engine::in_app, locks_).settings().contains("remembered_kill"));
  write_text(file_, R"({"settings": {"remembered_whitelist": ["obs64.exe"]}})");
  const auto settings = ConfigStore(file_, Engine::in_app, locks_).settings();
  EXPECT_FALSE(settings.contains("remembered_kill"));
  EXPECT_THAT(setting_list(settings, "remembered_whitelist"), ElementsAre("obs64.exe"));
  // Ordered JSON iterates in insertion order: the defaults come first, and a key found just in the
  // file is appended last.
  EXPECT_EQ(settings.items().begin().key(), "enabled");
  EXPECT_EQ(std::prev(settings.end()).key(), "remembered_whitelist");
}

TEST_F(ConfigStoreTest, AWriterAppliesItsChangeToWhatTheOtherProgramWrote) {
  ConfigStore service(file_, Engine::background, locks_);
  ConfigStore app(file_, Engine::in_app, locks_);  // read before the service's changes

  ASSERT_TRUE(service.update(
      [](BoosterConfig& config) { config["settings"]["remembered_kill"] = {"blender.exe"}; }));
  // This store still holds what it read before remembered_kill was written. Saving that copy whole
  // would drop the list, so the change has to be applied to the file's present content.
  ASSERT_TRUE(
      app.update([](BoosterConfig& config) { config["settings"]["aggressive_mode"] = true; }));
  ASSERT_TRUE(service.update(add_boost));

  const auto saved = ordered_json::parse(read_text(file_));
  EXPECT_EQ(saved["settings"]["remembered_kill"], ordered_json({"blender.exe"}));
  EXPECT_EQ(saved["settings"]["aggressive_mode"], true);
  EXPECT_EQ(saved["stats"]["total_boosts"], 1);
  // The boost counted just above reached the file after this store's last update, so it has to
  // read again before the two can agree.
  app.reload();
  EXPECT_EQ(app.config()["stats"], service.config()["stats"]);
}

TEST_F(ConfigStoreTest, ManyInterleavedWritesOfTwoProgramsLoseNone) {
  ConfigStore first(file_, Engine::background, locks_);
  ConfigStore second(file_, Engine::in_app, locks_);
  constexpr int kWrites = 40;
  // If one store wrote between the other's read and write, a count would be lost and the total
  // would end below 2 * 40 = 80.
  const auto hammer = [](ConfigStore& store) {
    for (int i = 0; i < kWrites; ++i) EXPECT_TRUE(store.update(add_boost));
  };
  // std::thread copies its arguments, so std::ref is needed to hand over the store itself.
  std::thread a(hammer, std::ref(first));
  std::thread b(hammer, std::ref(second));
  a.join();
  b.join();
  EXPECT_EQ(ordered_json::parse(read_text(file_))["stats"]["total_boosts"], 2 * kWrites);
}

TEST_F(ConfigStoreTest, AFileThatIsNotJsonRunsOnDefaultsUntilASaveReplacesIt) {
  write_text(file_, "{ not json");
  // Set up before the store is built, so that a message logged during loading is captured. The
  // background engine logs under this name, the in-app one under "auto_game_booster".
  test_support::LogCapture log("auto_booster_service");
  ConfigStore store(file_, Engine::background, locks_);
  EXPECT_EQ(store.config(), default_config(Engine::background));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_THAT(log.lines()[0], HasSubstr("Error loading config: "));

  ASSERT_TRUE(store.update(add_boost));
  EXPECT_EQ(ordered_json::parse(read_text(file_))["stats"]["total_boosts"], 1);
}

TEST_F(ConfigStoreTest, AFailedReloadKeepsTheLastGoodCopyAndLogsOnce) {
  write_text(file_, R"({"settings": {"aggressive_mode": true}, "stats": {}})");
  ConfigStore store(file_, Engine::background, locks_);
  test_support::LogCapture log("auto_booster_service");
  // One text does not parse; the other is valid JSON, but its settings are an array instead of an
  // object. Both must leave the loaded copy alone.
  for (const char* broken : {"[1, 2", R"({"settings": [true]})"}) {
    write_text(file_, broken);
    store.reload();
    // The fallback is false, so true can come only from the copy loaded before the file was
    // broken.
    EXPECT_TRUE(setting_bool(store.settings(), "aggressive_mode", false)) << broken;
  }
  EXPECT_EQ(log.lines().size(), 1u);

  std::filesystem::remove(file_);  // no file means the defaults again
  store.reload();
  // The fallback is true here, so false shows that the default value is really present.
  EXPECT_FALSE(setting_bool(store.settings(), "aggressive_mode", true));
}

TEST_F(ConfigStoreTest, AFailedSaveIsAnErrorAndTheNextSaveWritesItsChangeToo) {
  ConfigStore store(file_, Engine::in_app, locks_);
  std::filesystem::create_directory(file_);  // the file cannot be replaced
  test_support::LogCapture log("auto_game_booster");
  EXPECT_FALSE(store.update(add_boost));
  // The failed save leaves the change in memory, where the next save picks it up.
  EXPECT_EQ(store.stats()["total_boosts"], 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_THAT(log.lines()[0], HasSubstr("Could not save config: "));

  std::filesystem::remove(file_);
  store.reload();  // the change not yet in the file stays
  EXPECT_EQ(store.stats()["total_boosts"], 1);
  ASSERT_TRUE(store.update(add_boost));
  // One boost from the failed save and one from this update make 2.
  EXPECT_EQ(ordered_json::parse(read_text(file_))["stats"]["total_boosts"], 2);
}

TEST(BoosterSettings, AValueOfAnotherTypeCountsAsMissing) {
  // Each outer item is a pair starting with a string, so this becomes an object; the three-item
  // inner list stays an array.
  const BoosterSettings settings = {
      {"auto_restore", "yes"}, {"min_ram_mb", "50"}, {"whitelist", {"a.exe", 3, "b.exe"}}};
  EXPECT_TRUE(setting_bool(settings, "auto_restore", true));
  EXPECT_EQ(setting_number(settings, "min_ram_mb", 50), 50);
  // The number 3 is dropped on its own; the strings around it stay in order.
  EXPECT_THAT(setting_list(settings, "whitelist"), ElementsAre("a.exe", "b.exe"));
  EXPECT_TRUE(setting_list(settings, "custom_game_paths").empty());
}

}  // namespace
}  // namespace booster

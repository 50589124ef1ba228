// The in-app booster on the simulated PC in virtual time: detection, boosts by the screen's
// categories or by memory, the end with its relaunch and cool-down, start and stop, and the
// configuration it shares with the background program.
#include "utils/booster/auto_game_booster.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizers/optimizer.h"
#include "platform/host/process_locks.h"
#include "platform/sim/machine.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"

namespace booster {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using ::testing::ElementsAre;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kGame = R"(C:\Games\Arena\arena.exe)";

class InAppBoosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_->sandbox().make_directories(R"(C:\Games\Arena)");
    ASSERT_TRUE(machine_->files().write_file(kGame, "MZ"));
    watch_ = machine_->processes().watch_process_starts().watch;
    booster_.set_callbacks({
        .on_game_detected = [this](const std::string& game,
                                   std::uint32_t) { events_.push_back("detected " + game); },
        .on_game_closed = [this](const std::string& game) { events_.push_back("closed " + game); },
        .on_boost_activated =
            [this](const std::string& game, int killed, double) {
              events_.push_back(game + " boosted, " + std::to_string(killed) + " closed");
            },
        .on_boost_deactivated =
            [this](int restored) { events_.push_back("restored " + std::to_string(restored)); },
    });
  }

  // Switches the booster on with a watcher that ends at once: the test turns the watch itself.
  void enable() {
    machine_->set_process_events(false);
    booster_.start();
  }

  std::uint32_t start_process(const std::string& path, std::uint64_t mib = 900) {
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    const std::uint32_t pid = machine_->new_pid();
    machine_->process_table().add({pid, sim::kExplorerPid, name, path, {path}, mib * kMiB});
    return pid;
  }

  // Turns of the watcher until every start so far is handled, then a quiet 2 s.
  void step() {
    for (;;) {
      const auto next = watch_->next(0ms);
      if (next.status == platform::ProcessStartWatch::Status::timed_out) break;
      booster_._on_watch(next);
    }
    booster_._on_watch(watch_->next(2s));
  }

  std::size_t running(std::string_view image) {
    return machine_->process_table().named(image).size();
  }

  [[nodiscard]] ordered_json file() {
    return ConfigStore(config_.file(), Engine::background, locks_).config();
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
  host::ProcessLocks locks_;
  ConfigStore config_{sandbox_.path() / "auto_booster_config.json", Engine::in_app, locks_};
  utils::AutoGameBooster booster_{*machine_, config_,
                                  optimizers::Torvane::get_game_booster_categories()};
  std::unique_ptr<platform::ProcessStartWatch> watch_;
  std::vector<std::string> events_;
};

TEST_F(InAppBoosterTest, TheTickedCategoriesAreClosedAndStartedAgainAfterTheGame) {
  sim::SimProcess guest{machine_->new_pid(), 0, "Spotify.exe",
                        R"(C:\Users\guest\AppData\Roaming\Spotify\Spotify.exe)"};
  guest.user = "guest";
  guest.session = 2;
  guest.memory = 150 * kMiB;
  machine_->process_table().add(guest);
  booster_.set_external_categories({{"browsers", false}, {"music", true}, {"launchers", true}});
  step();  // switched off: nothing is watched for
  start_process(kGame);
  step();
  ASSERT_FALSE(booster_.boost_active());

  enable();
  test_support::LogCapture log("auto_game_booster");
  const std::uint32_t game = start_process(kGame);
  step();
  ASSERT_TRUE(booster_.boost_active());
  // Spotify (music); the browsers are not ticked, the Epic launcher is protected although its
  // category is ticked, the guest's Spotify is not the user's.
  EXPECT_TRUE(log.has("Boost activated: 1 processes killed (1 unique apps), 180 MB freed"));
  EXPECT_EQ(running("chrome.exe"), 3u);
  EXPECT_EQ(running("Spotify.exe"), 1u);
  EXPECT_EQ(running("EpicGamesLauncher.exe"), 1u);
  EXPECT_EQ(booster_.get_stats()["current_game"], "arena.exe");
  EXPECT_EQ(file()["stats"], ordered_json::parse(R"({"total_boosts": 1,
      "total_ram_freed_mb": 180.0, "games_detected": ["arena.exe"]})"));

  ASSERT_TRUE(machine_->processes().terminate(game, 0));
  step();
  EXPECT_FALSE(booster_.boost_active());
  EXPECT_TRUE(log.has("Boost deactivated: 1 unique apps restored (cooldown active for 10s)"));
  EXPECT_EQ(running("Spotify.exe"), 2u);
  EXPECT_THAT(events_, ElementsAre("detected arena.exe", "arena.exe boosted, 1 closed",
                                   "closed arena.exe", "restored 1"));
}

TEST_F(InAppBoosterTest, TheCooldownAndTheNamesJustClosedStartNoBoost) {
  enable();
  const std::uint32_t game = start_process(kGame);
  step();
  ASSERT_TRUE(machine_->processes().terminate(game, 0));
  step();
  ASSERT_FALSE(booster_.boost_active());

  start_process(kGame);  // within 10 s of the end
  step();
  EXPECT_FALSE(booster_.boost_active());
  machine_->sleeper().sleep_for(10s);
  // A relaunched program that counts as a game by the user's own list is not taken for one.
  booster_.update_settings({{"custom_executables", {"Spotify.exe"}}});
  start_process(R"(C:\Users\gamer\AppData\Roaming\Spotify\Spotify.exe)");
  step();
  EXPECT_FALSE(booster_.boost_active());
  start_process(kGame);
  step();
  EXPECT_TRUE(booster_.boost_active());
}

TEST_F(InAppBoosterTest, AggressiveModeClosesWhatHoldsTheThresholdButNeverTheGame) {
  booster_.update_settings({{"aggressive_mode", true}, {"min_ram_mb", 200}});
  const std::uint32_t small = start_process(R"(C:\Tools\small.exe)", 199);
  start_process(R"(C:\Tools\large.exe)", 200);
  enable();
  // The game is known by its folder only, and holds more than the threshold.
  start_process(kGame, 2000);
  step();
  ASSERT_TRUE(booster_.boost_active());
  EXPECT_EQ(running("arena.exe"), 1u);
  EXPECT_EQ(running("large.exe"), 0u);
  EXPECT_TRUE(machine_->processes().is_running(small));
  EXPECT_EQ(running("chrome.exe"), 0u);  // the first one, then the others of its name
  EXPECT_EQ(running("steam.exe"), 1u);
}

TEST_F(InAppBoosterTest, StopEndsTheBoostWithItsRelaunchAndRecordsTheSwitch) {
  booster_.set_external_categories({{"music", true}});
  enable();
  EXPECT_EQ(file()["settings"]["enabled"], true);
  booster_._on_process_created("arena.exe", start_process(kGame), kGame);
  ASSERT_TRUE(booster_.boost_active());
  ASSERT_EQ(running("Spotify.exe"), 0u);
  booster_.stop();
  EXPECT_FALSE(booster_.is_enabled());
  EXPECT_FALSE(booster_.boost_active());
  EXPECT_EQ(running("Spotify.exe"), 1u);
  EXPECT_EQ(file()["settings"]["enabled"], false);
}

TEST_F(InAppBoosterTest, TheBackgroundProgramsChoicesAndTotalsSurviveTheInAppWrites) {
  ConfigStore background(config_.file(), Engine::background, locks_);
  // The application has read the file before the background program wrote to it.
  (void)config_.settings();
  ASSERT_TRUE(background.update([](BoosterConfig& config) {
    config["settings"]["remembered_kill"] = {"obs64.exe"};
    config["settings"]["remembered_whitelist"] = {"discord.exe"};
    add_boost_to_stats(config, "cs2.exe", 512.5, true);
  }));
  booster_.update_settings({{"aggressive_mode", true}, {"not_a_setting", 1}});
  enable();
  booster_._on_process_created("arena.exe", start_process(kGame), kGame);
  ASSERT_TRUE(background.update(
      [](BoosterConfig& config) { config["settings"]["remembered_kill"].push_back("vlc.exe"); }));
  booster_.stop();

  const auto saved = file();
  EXPECT_EQ(saved["settings"]["remembered_kill"], ordered_json({"obs64.exe", "vlc.exe"}));
  EXPECT_EQ(saved["settings"]["aggressive_mode"], true);
  EXPECT_FALSE(saved["settings"].contains("not_a_setting"));
  EXPECT_EQ(saved["stats"]["total_boosts"], 2);
  EXPECT_EQ(saved["stats"]["games_detected"], ordered_json({"cs2.exe", "arena.exe"}));
  // The remembered whitelist spares Discord in aggressive mode.
  EXPECT_EQ(running("Discord.exe"), 2u);
}

TEST_F(InAppBoosterTest, TheStartedWatcherBoostsAndStopsWithinItsWait) {
  booster_.set_external_categories({{"music", true}});
  booster_.start();
  // Games start until the watcher, which subscribes on its own thread, has seen one.
  for (int i = 0; i < 2000 && !booster_.boost_active(); ++i) {
    start_process(kGame);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(booster_.boost_active());
  booster_.stop();
  EXPECT_EQ(running("Spotify.exe"), 1u);
}

}  // namespace
}  // namespace booster

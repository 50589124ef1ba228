// The background booster on the simulated PC in virtual time: boosts and their ends, the
// watcher, the tray menu and the whitelist dialog's lists.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auto_booster_service/auto_booster_service.h"
#include "fake_ui.h"
#include "platform/host/process_locks.h"
#include "platform/sim/machine.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"

namespace auto_booster {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::Not;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kGame = R"(C:\Games\Arena\arena.exe)";
constexpr const char* kSpotify = R"(C:\Users\gamer\AppData\Roaming\Spotify\Spotify.exe)";

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_->sandbox().make_directories(R"(C:\Games\Arena)");
    ASSERT_TRUE(machine_->files().write_file(kGame, "MZ"));
    watch_ = machine_->processes().watch_process_starts().watch;
  }

  void change_settings(const std::function<void(ordered_json&)>& change) {
    ASSERT_TRUE(config_.update([&](booster::BoosterConfig& c) { change(c["settings"]); }));
  }

  std::uint32_t start_game(const std::string& path = kGame, std::uint64_t mib = 900) {
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    const std::uint32_t pid = machine_->new_pid();
    machine_->process_table().add({pid, sim::kExplorerPid, name, path, {path}, mib * kMiB});
    return pid;
  }

  // One turn of the watcher: the next start, or a quiet 2 s.
  void step() { service_._on_watch(watch_->next(2s)); }

  std::size_t running(std::string_view image) {
    return machine_->process_table().named(image).size();
  }

  sim::SimProcess add(std::string name, std::string path, std::uint64_t mib) {
    sim::SimProcess process{machine_->new_pid(), sim::kExplorerPid, std::move(name), path, {path},
                            mib * kMiB};
    machine_->process_table().add(process);
    return process;
  }

  ordered_json saved_stats() {
    booster::ConfigStore fresh(config_.file(), booster::Engine::background, locks_);
    return fresh.stats();
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
  host::ProcessLocks locks_;
  booster::ConfigStore config_{sandbox_.path() / "auto_booster_config.json",
                               booster::Engine::background, locks_};
  FakeUi ui_;
  AutoBoosterService service_{*machine_, config_, &ui_};
  std::unique_ptr<platform::ProcessStartWatch> watch_;
};

TEST_F(ServiceTest, NormalModeClosesTheCategoriesAndStartsAgainWhatMayBeStartedAgain) {
  sim::SimProcess guest{machine_->new_pid(), 0, "Spotify.exe", kSpotify, {kSpotify}, 150 * kMiB};
  guest.user = "guest";
  guest.session = 2;
  machine_->process_table().add(guest);
  step();  // no game
  test_support::LogCapture log("auto_booster_service");

  const std::uint32_t game = start_game();
  step();
  EXPECT_TRUE(log.has(fmt::format("Game detected: arena.exe (PID: {})", game)));
  ASSERT_TRUE(service_.boost_active());
  // Three chrome.exe (the first measured), Edge, Spotify and OneDrive; Discord's category is
  // off, Steam is protected, the guest's Spotify is not the user's.
  EXPECT_TRUE(log.has("Boost activated: 6 processes, 665 MB freed"));
  EXPECT_THAT(service_.killed_processes(),
              ElementsAre(Field(&KilledProcess::name, "chrome.exe"),
                          Field(&KilledProcess::name, "msedge.exe"),
                          Field(&KilledProcess::name, "Spotify.exe"),
                          Field(&KilledProcess::name, "OneDrive.exe")));
  EXPECT_EQ(running("chrome.exe"), 0u);
  EXPECT_EQ(running("Spotify.exe"), 1u);  // the guest's
  EXPECT_EQ(running("arena.exe"), 1u);
  EXPECT_EQ(saved_stats(), ordered_json::parse(
                               R"({"total_boosts": 1, "total_ram_freed_mb": 665.0,
                                   "games_detected": ["arena.exe"]})"));
  EXPECT_EQ(service_._update_tray_title(), "Auto Game Booster - Playing: arena.exe");

  step();  // the game still runs
  EXPECT_TRUE(service_.boost_active());
  ASSERT_TRUE(machine_->processes().terminate(game, 0));
  const auto before = machine_->clock().now();
  step();
  EXPECT_TRUE(log.has("Game closed: arena.exe"));
  EXPECT_FALSE(service_.boost_active());
  // Browsers and cloud sync are never started again; Spotify is, by the desktop shell.
  EXPECT_TRUE(log.has("Restoring processes: 4 killed -> 4 unique to restore"));
  EXPECT_TRUE(log.has("Boost deactivated: 1 unique apps restored"));
  EXPECT_EQ(running("chrome.exe"), 0u);
  const auto spotify = machine_->process_table().named("Spotify.exe");
  ASSERT_EQ(spotify.size(), 2u);
  EXPECT_EQ(spotify[1].parent_pid, sim::kExplorerPid);
  EXPECT_GE(machine_->clock().now() - before, 2s + 300ms);
  EXPECT_EQ(service_._update_tray_title(), "Auto Game Booster - Monitoring");
}

TEST_F(ServiceTest, AnIdGivenToANewProcessAfterTheGameEndedEndsTheBoost) {
  const std::uint32_t game = start_game();
  step();
  ASSERT_TRUE(service_.boost_active());
  ASSERT_TRUE(machine_->processes().terminate(game, 0));
  machine_->process_table().add(
      {game, sim::kExplorerPid, "notepad.exe", R"(C:\Windows\notepad.exe)"});
  step();  // the start of notepad.exe under the game's id: no end is looked for
  EXPECT_TRUE(service_.boost_active());
  step();
  EXPECT_FALSE(service_.boost_active());
}

TEST_F(ServiceTest, ASecondGameTakesOverTheBoost) {
  const std::uint32_t first = start_game();
  step();
  machine_->sandbox().make_directories(R"(C:\Games\Kart)");
  const std::uint32_t second = start_game(R"(C:\Games\Kart\kart.exe)");
  step();
  EXPECT_EQ(service_.current_game(), "kart.exe");
  EXPECT_EQ(saved_stats()["total_boosts"], 1);
  ASSERT_TRUE(machine_->processes().terminate(first, 0));
  step();
  EXPECT_TRUE(service_.boost_active());
  ASSERT_TRUE(machine_->processes().terminate(second, 0));
  step();
  EXPECT_FALSE(service_.boost_active());
}

TEST_F(ServiceTest, WithoutAutoRestoreTheEndStartsNothing) {
  change_settings([](ordered_json& s) { s["auto_restore"] = false; });
  const std::uint32_t game = start_game();
  step();
  test_support::LogCapture log("auto_booster_service");
  ASSERT_TRUE(machine_->processes().terminate(game, 0));
  step();
  EXPECT_THAT(log.messages(), ElementsAre("Game closed: arena.exe", "Deactivating boost",
                                          "Boost deactivated: 0 unique apps restored"));
  EXPECT_EQ(running("Spotify.exe"), 0u);
}

TEST_F(ServiceTest, AggressiveModeAsksSparesTheGameAndRemembersTheChoices) {
  change_settings([](ordered_json& s) {
    s["aggressive_mode"] = true;
    s["remembered_kill"] = {"SPOTIFY.EXE"};
  });
  ui_.on_confirm = [](ProcessConfirmationDialog& dialog) {
    dialog._toggle_whitelist("Discord.exe");
    dialog._on_kill_toggle("msedge.exe", false);
    return std::optional(dialog._on_confirm());
  };
  start_game();
  step();

  ASSERT_EQ(ui_.asked.size(), 1u);
  const auto& asked = ui_.asked[0];
  EXPECT_THAT(asked, Not(Contains(Field(&Candidate::name, "arena.exe"))));
  EXPECT_THAT(asked, Not(Contains(Field(&Candidate::name, "Spotify.exe"))));
  EXPECT_THAT(asked, Not(Contains(Field(&Candidate::name, "steam.exe"))));
  ASSERT_FALSE(asked.empty());
  EXPECT_TRUE(std::ranges::is_sorted(asked, std::greater<>(), &Candidate::ram_mb));
  EXPECT_EQ(std::ranges::count(asked, "chrome.exe", &Candidate::name), 3);

  EXPECT_EQ(running("Spotify.exe"), 0u);
  EXPECT_EQ(running("chrome.exe"), 0u);
  EXPECT_EQ(running("msedge.exe"), 1u);
  EXPECT_EQ(running("Discord.exe"), 2u);
  const auto settings = service_.settings();
  EXPECT_EQ(settings["remembered_kill"],
            ordered_json({"SPOTIFY.EXE", "chrome.exe", "OneDrive.exe"}));
  EXPECT_EQ(settings["remembered_whitelist"], ordered_json({"Discord.exe"}));
  // Every closed process is recorded, with its path.
  EXPECT_EQ(service_.killed_processes().size(), 5u);
}

TEST_F(ServiceTest, ACancelledConfirmationClosesOnlyTheRememberedYetCountsTheBoost) {
  change_settings([](ordered_json& s) {
    s["aggressive_mode"] = true;
    s["remembered_kill"] = {"spotify.exe"};
  });
  ui_.on_confirm = [](ProcessConfirmationDialog&) { return std::optional<ConfirmationAnswer>(); };
  const std::uint32_t game = start_game();
  step();
  EXPECT_TRUE(service_.boost_active());
  EXPECT_EQ(running("Spotify.exe"), 0u);
  EXPECT_EQ(running("chrome.exe"), 3u);
  EXPECT_EQ(saved_stats()["total_boosts"], 1);
  EXPECT_EQ(service_.settings()["remembered_kill"], ordered_json({"spotify.exe"}));

  ASSERT_TRUE(machine_->processes().terminate(game, 0));
  step();
  EXPECT_EQ(running("Spotify.exe"), 1u);
}

TEST_F(ServiceTest, AChangeFromTheApplicationArrivesAfterAQuietWait) {
  booster::ConfigStore app(config_.file(), booster::Engine::in_app, locks_);
  ASSERT_TRUE(
      app.update([](booster::BoosterConfig& c) { c["settings"]["aggressive_mode"] = true; }));
  EXPECT_FALSE(booster::setting_bool(service_.settings(), "aggressive_mode", false));
  step();
  EXPECT_TRUE(booster::setting_bool(service_.settings(), "aggressive_mode", false));
}

TEST_F(ServiceTest, WithoutWmiTheWatcherLogsWhyAndEnds) {
  machine_->set_process_events(false);
  test_support::LogCapture log("auto_booster_service");
  service_._wmi_monitor_loop();
  const auto lines = log.messages();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Starting WMI process monitor...");
  EXPECT_THAT(lines[1], ::testing::StartsWith("WMI monitor error: "));
  EXPECT_EQ(lines[2], "WMI process monitor stopped");
}

TEST_F(ServiceTest, StopEndsTheWatcherAndStartsAgainWhatTheBoostClosed) {
  ui_.tray = false;
  test_support::LogCapture log("auto_booster_service");
  std::thread program([&] { service_.start(); });
  while (!service_.running()) std::this_thread::yield();
  service_._activate_boost("arena.exe");
  service_._quit();
  program.join();
  EXPECT_EQ(ui_.quits, 1);
  EXPECT_TRUE(log.has("Tray not available, running without icon"));
  EXPECT_TRUE(log.has("WMI process monitor stopped"));
  EXPECT_TRUE(log.has("Boost deactivated: 1 unique apps restored"));
  EXPECT_TRUE(log.has("Service stopped"));
  EXPECT_FALSE(service_.watcher_left_running());
}

TEST_F(ServiceTest, TheTrayMenuFollowsTheModeAndTheWhitelist) {
  change_settings([](ordered_json& s) {
    s["whitelist"] = {"vlc.exe"};
    s["remembered_whitelist"] = {"obs64.exe"};
  });
  const auto menu = service_._create_tray_menu();
  std::vector<std::string> texts;
  for (const auto& item : menu) texts.push_back(item.text);
  EXPECT_THAT(texts,
              ElementsAre("Auto Game Booster", "─────────────", "Normal Mode", "Aggressive Mode",
                          "─────────────", "Manage Whitelist (1 apps)", "─────────────",
                          "Status: Monitoring", "─────────────", "Open Torvane", "Exit"));
  EXPECT_TRUE(menu[2].checked);
  EXPECT_FALSE(menu[3].checked);
  EXPECT_FALSE(menu[7].enabled);

  service_._on_menu(MenuItem::Action::normal_mode);  // the mode it is in: nothing happens
  EXPECT_TRUE(ui_.menus.empty());
  service_._on_menu(MenuItem::Action::aggressive_mode);
  ASSERT_EQ(ui_.menus.size(), 1u);
  EXPECT_TRUE(ui_.menus[0][3].checked);
  EXPECT_TRUE(booster::ConfigStore(config_.file(), booster::Engine::in_app, locks_)
                  .settings()["aggressive_mode"]);

  service_._on_menu(MenuItem::Action::open_app);
  EXPECT_EQ(running("Torvane.exe"), 2u);
}

TEST_F(ServiceTest, TheWhitelistListsAndTheirSave) {
  change_settings([](ordered_json& s) {
    s["whitelist"] = {"Custom.exe"};
    s["remembered_whitelist"] = {"spotify.exe", "custom.EXE"};
  });
  add("blender.exe", R"(C:\Blender\blender.exe)", 400);
  add("tiny.exe", R"(C:\Tiny\tiny.exe)", 19);

  const auto apps = service_._get_running_apps();
  std::vector<std::string> names;
  for (const auto& app : apps) names.push_back(app.category + "/" + app.name);
  EXPECT_THAT(names, ElementsAre("Browser/Google Chrome", "Browser/Microsoft Edge",
                                 "Cloud/OneDrive", "Communication/Discord", "Music/Spotify"));
  EXPECT_TRUE(apps[4].whitelisted);

  std::vector<std::string> processes;
  for (const auto& row : service_._get_running_processes()) processes.push_back(row.name);
  EXPECT_THAT(processes, ElementsAre("blender.exe", "chrome.exe", "Discord.exe", "OneDrive.exe",
                                     "msedge.exe"));

  const auto items = service_._get_whitelisted_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Spotify");
  EXPECT_EQ(items[0].source, "remembered");
  EXPECT_EQ(items[1].name, "Custom.exe");
  EXPECT_EQ(items[1].icon, "⚙️");
  EXPECT_EQ(items[1].source, "whitelist");

  ui_.on_whitelist = [](WhitelistDialog& dialog) {
    dialog.set_ticked("blender.exe", true);
    dialog.set_ticked("Spotify.exe", false);
    return true;
  };
  service_._whitelist_dialog_thread();
  const auto settings = service_.settings();
  EXPECT_EQ(settings["whitelist"], ordered_json({"Custom.exe", "blender.exe"}));
  EXPECT_EQ(settings["remembered_whitelist"], ordered_json({"custom.EXE"}));
  EXPECT_EQ(ui_.menus.back()[5].text, "Manage Whitelist (2 apps)");
}

}  // namespace
}  // namespace auto_booster

/*
 * Runs the booster against a simulated machine and compares three views of the outcome: the
 * returned result, the engine's own fields and the processes left in the simulated table.
 * Activation closes the programs of the chosen categories and saves those whose file it can find;
 * deactivation starts the saved ones again and empties the list. The fixture's helpers read and
 * edit the process table. A test arranges its processes before activating, because what is saved
 * at that moment decides what deactivation can start.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/text.h"
#include "test_support/display_languages.h"
#include "test_support/engine_fixture.h"

namespace optimizers {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Pair;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kChrome = R"(C:\Program Files\Google\Chrome\Application\chrome.exe)";
constexpr const char* kEdge = R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)";
// The updater, not Discord itself. It comes first among the fallback paths, and a relaunch through
// it needs extra arguments that name the program to start.
constexpr const char* kDiscordUpdate = R"(C:\Users\gamer\AppData\Local\Discord\Update.exe)";

class GameBoosterTest : public test_support::EngineTest {
 protected:
  // Returns copies, so changing an entry has no effect on the machine until it is added to the
  // process table again.
  std::vector<sim::SimProcess> running(std::string_view image) {
    return machine_->process_table().named(image);
  }

  // Compares whole argument lists: a command counts only if it has the same arguments in the same
  // order and spelling, with nothing before or after them.
  int commands_like(const std::vector<std::string>& args) {
    const auto history = machine_->command_history();
    return static_cast<int>(std::count(history.begin(), history.end(), args));
  }

  // Makes every process of the image refuse the queries of its path, command line and memory.
  void hide(std::string_view image) {
    for (auto process : running(image)) {
      process.hidden = true;
      // The pid is unchanged, so this has to replace the entry rather than add a second one. A
      // readable twin would give Discord a memory figure where the tests expect 0 MB.
      machine_->process_table().add(process);
    }
  }

  // The new process is a child of the desktop shell with 50 MiB, and its path doubles as its whole
  // command line. With elevated set, a standard user's attempt to end it is refused; with hidden
  // set, it answers no queries. The path is used twice, so it is copied and not moved.
  void add_process(std::string name, std::string path, bool elevated, bool hidden) {
    machine_->process_table().add({machine_->new_pid(),
                                   sim::kExplorerPid,
                                   std::move(name),
                                   path,
                                   {path},
                                   50 * kMiB,
                                   elevated,
                                   hidden});
  }
};

TEST_F(GameBoosterTest, CategoryTableKeepsItsOrderDefaultsAndImageNames) {
  const auto categories = Torvane::get_game_booster_categories();
  std::vector<std::pair<std::string, bool>> ids;
  std::set<std::string_view> names;
  std::size_t total = 0;
  for (const auto& [id, record] : categories) {
    ids.emplace_back(std::string(id), record->default_on);
    for (const auto name : record->processes) {
      // Fails for a name with a capital letter, since lowering it would change it.
      EXPECT_EQ(name, sim::to_lower(name));
      names.insert(name);
      // The total counts repeats that the set drops. One image listed twice would give, say, a
      // total of 67 against 66 names, so both figures have to agree.
      ++total;
    }
  }
  EXPECT_THAT(ids,
              ElementsAre(Pair("browsers", true), Pair("music", true), Pair("communication", false),
                          Pair("cloud_sync", true), Pair("launchers", true), Pair("adobe", true),
                          Pair("office", true), Pair("development", false), Pair("misc", false)));
  EXPECT_EQ(total, 66u);
  EXPECT_EQ(names.size(), 66u);  // no image in two categories
  // Compares addresses, not contents: the returned record must point into the static table and not
  // at a copy of it.
  EXPECT_EQ(categories[2].second, &Torvane::GAME_BOOSTER_CATEGORIES[2]);
  EXPECT_EQ(categories[2].second->name, "Communication");
  EXPECT_EQ(categories[2].second->description, "Discord, Slack, Teams, Zoom");
}

// Follows one full cycle. Chrome's three processes use 310 + 180 + 95 = 585 MB and Edge's uses 85,
// so the sum is 670 both in the forecast and after the kill.
TEST_F(GameBoosterTest, OneKillClosesEveryInstanceAndTheRelaunchRunsOutsideTheTree) {
  ASSERT_EQ(running("chrome.exe").size(), 3u);
  const BoosterCategoryChoice browsers = {{"browsers", true}};

  const auto potential = engine_->get_potential_boost_stats(browsers);
  EXPECT_EQ(potential.process_count, 4);  // three chrome instances and Edge
  EXPECT_DOUBLE_EQ(potential.total_ram_mb, 310 + 180 + 95 + 85);

  const auto boost = engine_->activate_game_booster(browsers);
  EXPECT_TRUE(boost.success);
  // Counts images, whereas the forecast above counts processes: the same four processes are two
  // kills here.
  EXPECT_EQ(boost.processes_killed, 2);
  EXPECT_DOUBLE_EQ(boost.ram_freed_mb, 670);
  EXPECT_THAT(boost.details, ElementsAre(BoostDetail{"chrome.exe", 585, true},
                                         BoostDetail{"msedge.exe", 85, true}));
  EXPECT_TRUE(running("chrome.exe").empty());
  // One entry per image, holding the path to start and the memory summed over its processes.
  // Deactivation works from this list.
  EXPECT_THAT(
      engine_->_booster_saved_processes,
      ElementsAre(SavedProcess{"chrome.exe", kChrome, 585}, SavedProcess{"msedge.exe", kEdge, 85}));
  EXPECT_EQ(engine_->_booster_stats, (BoosterStats{670, 2}));

  const auto restore = engine_->deactivate_game_booster();
  EXPECT_TRUE(restore.success);
  EXPECT_EQ(restore.processes_restored, 2);
  EXPECT_EQ(restore.processes_failed, 0);
  EXPECT_THAT(restore.details,
              ElementsAre(RestoreDetail{"chrome.exe", true}, RestoreDetail{"msedge.exe", true}));
  // One start per image, with no arguments, as a child of the desktop shell.
  const auto chrome = running("chrome.exe");
  // Stops the test before chrome[0] is read if nothing was relaunched. Three processes were
  // closed, but one start is expected, as the list holds one entry for the image.
  ASSERT_EQ(chrome.size(), 1u);
  EXPECT_EQ(chrome[0].parent_pid, sim::kExplorerPid);
  EXPECT_EQ(chrome[0].args, std::vector<std::string>{kChrome});
  EXPECT_EQ(running("msedge.exe").at(0).parent_pid, sim::kExplorerPid);
  EXPECT_TRUE(engine_->_booster_saved_processes.empty());
  // The totals go back to their default values together with the list, so the next activation
  // counts from zero.
  EXPECT_EQ(engine_->_booster_stats, BoosterStats{});
}

TEST_F(GameBoosterTest, SecondActivationIsRefusedAndOnlyDeactivationRelaunches) {
  EXPECT_TRUE(engine_->activate_game_booster().success);
  // Taken after the first activation, so that an unchanged size later shows that the refused call
  // ran no command at all.
  const auto commands = machine_->command_history().size();

  const auto refused = engine_->activate_game_booster();
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.error, "Game Booster is already active");
  EXPECT_EQ(refused.processes_killed, 0);
  EXPECT_EQ(refused.ram_freed_mb, 0);
  EXPECT_EQ(machine_->command_history().size(), commands);
  EXPECT_TRUE(running("chrome.exe").empty());

  EXPECT_TRUE(engine_->deactivate_game_booster().success);
  const auto again = engine_->deactivate_game_booster();
  EXPECT_FALSE(again.success);
  EXPECT_EQ(again.error, "Game Booster is not active");
  // The refused result has its own JSON form with exactly these three keys. An additional key,
  // even an empty details list, would make the comparison fail.
  nlohmann::json j = again;
  EXPECT_EQ(
      j,
      nlohmann::json::parse(
          R"({"success": false, "error": "Game Booster is not active", "processes_restored": 0})"));
}

TEST_F(GameBoosterTest, DefaultCategoriesCloseTheTickedOnesOnly) {
  const auto boost = engine_->activate_game_booster();
  std::vector<std::string> closed;
  for (const auto& detail : boost.details) closed.push_back(detail.process);
  // Discord (communication) is not ticked by default, and Steam is in no category.
  EXPECT_THAT(closed, ElementsAre("chrome.exe", "msedge.exe", "spotify.exe", "onedrive.exe",
                                  "epicgameslauncher.exe"));
  EXPECT_EQ(running("discord.exe").size(), 2u);
  EXPECT_EQ(running("steam.exe").size(), 1u);
}

// Music lists six images and each is reported, running or not, at its index times 100 / 6, rounded
// down: index 1 gives 16 and index 4 gives 66. The unknown category "nope" adds no candidate and
// so does not shift the percentages.
TEST_F(GameBoosterTest, ProgressReportsEachCandidateThenTheEnd) {
  std::vector<std::pair<int, std::string>> seen;
  const auto record = [&](int percent, const std::string& message) {
    seen.emplace_back(percent, message);
  };
  engine_->activate_game_booster(BoosterCategoryChoice{{"music", true}, {"nope", true}}, record);
  EXPECT_THAT(seen,
              ElementsAre(Pair(0, "Checking spotify.exe..."), Pair(16, "Checking itunes.exe..."),
                          Pair(33, "Checking aimp.exe..."), Pair(50, "Checking foobar2000.exe..."),
                          Pair(66, "Checking musicbee.exe..."), Pair(83, "Checking winamp.exe..."),
                          Pair(100, "Game Booster activated!")));
  seen.clear();
  // Only spotify.exe was running and thus saved, so the restore has a single step at 0 percent
  // before the end.
  engine_->deactivate_game_booster(record);
  EXPECT_THAT(seen, ElementsAre(Pair(0, "Restoring spotify.exe..."),
                                Pair(100, "Game Booster deactivated!")));
}

// An unticked category and an unknown one leave no candidates. The run must then skip straight to
// 100 percent, with no per-candidate share to work out, and still count as active.
TEST_F(GameBoosterTest, NoCategoryTickedStillActivates) {
  std::vector<int> percents;
  const auto boost = engine_->activate_game_booster(
      BoosterCategoryChoice{{"browsers", false}, {"unknown", true}},
      [&](int percent, const std::string&) { percents.push_back(percent); });
  EXPECT_TRUE(boost.success);
  EXPECT_EQ(boost.processes_killed, 0);
  EXPECT_TRUE(boost.details.empty());
  EXPECT_THAT(percents, ElementsAre(100));
  EXPECT_TRUE(engine_->_booster_active);
  EXPECT_EQ(running("chrome.exe").size(), 3u);
}

TEST_F(GameBoosterTest, PathComesFromTheCommandLineOrTheKnownPaths) {
  // Spotify's image path is unknown but its command line names the file.
  auto spotify = running("spotify.exe").at(0);
  // Only the image path is emptied; the arguments stay, and the first of them is what the lookup
  // has to fall back on.
  spotify.path.clear();
  machine_->process_table().add(spotify);
  EXPECT_EQ(engine_->_get_process_path("spotify.exe"),
            R"(C:\Users\gamer\AppData\Roaming\Spotify\Spotify.exe)");

  // Discord refuses every query: the fallback table's first file that exists.
  hide("discord.exe");
  EXPECT_EQ(engine_->_get_process_path("discord.exe"), kDiscordUpdate);
  // With the first fallback file gone the lookup must move on to the next one, which shows that it
  // checks for existence and does not just return the first entry.
  ASSERT_TRUE(machine_->files().remove_file(kDiscordUpdate));
  EXPECT_EQ(engine_->_get_process_path("discord.exe"),
            R"(C:\Users\gamer\AppData\Local\Discord\app-1.0.9147\Discord.exe)");

  add_process("wallpaper32.exe", R"(C:\Tools\wallpaper32.exe)", false, true);
  // Both queries are refused and the fallback table does not help for this image, so the result is
  // empty even though the process runs.
  EXPECT_EQ(engine_->_get_process_path("wallpaper32.exe"), std::nullopt);
}

// Success is judged by whether the name still runs afterwards, and that verdict has to be the same
// whatever the display language.
TEST_F(GameBoosterTest, AnEndThatOneProcessRefusedIsNoSuccessInEveryDisplayLanguage) {
  for (const auto language : test_support::kDisplayLanguages) {
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    add_process("slack.exe", R"(C:\Slack\slack.exe)", false, false);
    EXPECT_TRUE(engine_->_kill_process("slack.exe").closed);
    // One of two refuses a standard user: the other ends, yet the name still runs.
    add_process("zoom.exe", R"(C:\Zoom\zoom.exe)", false, false);
    add_process("zoom.exe", R"(C:\Zoom\zoom.exe)", true, false);
    EXPECT_FALSE(engine_->_kill_process("zoom.exe").closed);
    EXPECT_EQ(running("zoom.exe").size(), 1u);
    // Ends the process that refused, which gives the next check a name that does not run and
    // leaves no zoom.exe behind for the next language.
    machine_->process_table().end(running("zoom.exe").front().pid);
    EXPECT_FALSE(engine_->_kill_process("zoom.exe").closed) << "none runs";
  }
  EXPECT_THAT(machine_->language_fallbacks(), ::testing::IsEmpty());
}

// A hidden Discord gives away neither path nor memory, so it is recorded with 0 MB and the
// updater's path from the fallback table. The relaunch must then pass the program's name to the
// updater.
TEST_F(GameBoosterTest, ProgramBehindItsUpdaterIsRelaunchedThroughIt) {
  hide("discord.exe");
  const auto boost = engine_->activate_game_booster(BoosterCategoryChoice{{"communication", true}});
  EXPECT_THAT(boost.details, ElementsAre(BoostDetail{"discord.exe", 0, true}));
  EXPECT_THAT(engine_->_booster_saved_processes,
              ElementsAre(SavedProcess{"discord.exe", kDiscordUpdate, 0}));

  const auto restore = engine_->deactivate_game_booster();
  // Exactly one start, although two Discord processes were closed.
  EXPECT_EQ(commands_like({kDiscordUpdate, "--processStart", "Discord.exe"}), 1);
  EXPECT_EQ(restore.processes_restored, 1);
  EXPECT_THAT(restore.details, ElementsAre(RestoreDetail{"discord.exe", true}));
  EXPECT_EQ(running("discord.exe").size(), 1u);
}

// Starting the updater is not enough to count as restored: a new process of the program has to
// appear. The one that already runs must not be mistaken for it.
TEST_F(GameBoosterTest, LauncherThatStartsNothingIsNotCountedRestored) {
  hide("discord.exe");
  (void)engine_->activate_game_booster(BoosterCategoryChoice{{"communication", true}});
  // The user starts Discord by hand, then its files go: the updater finds nothing to start, and
  // the Discord that already runs is no relaunch.
  const std::string app = R"(C:\Users\gamer\AppData\Local\Discord\app-1.0.9147\Discord.exe)";
  ASSERT_TRUE(machine_->processes().start_detached({app}));
  ASSERT_TRUE(machine_->files().remove_file(app));
  const auto restore = engine_->deactivate_game_booster();
  EXPECT_EQ(commands_like({kDiscordUpdate, "--processStart", "Discord.exe"}), 1);
  EXPECT_EQ(restore.processes_restored, 0);
  EXPECT_EQ(restore.processes_failed, 1);
  EXPECT_THAT(restore.details, ElementsAre(RestoreDetail{"discord.exe", false}));
  EXPECT_EQ(running("discord.exe").size(), 1u);
  // A failed relaunch does not keep the booster active, so a later activation is not refused.
  EXPECT_FALSE(engine_->_booster_active);
}

// Covers two ways of missing a relaunch. wallpaper32.exe closes but hides its path, so it counts
// as killed and is not saved; icue.exe refuses to end, so it is neither counted nor listed.
TEST_F(GameBoosterTest, ClosedProgramWithoutPathIsListedButNotStartedAgain) {
  add_process("wallpaper32.exe", R"(C:\Tools\wallpaper32.exe)", false, true);
  add_process("icue.exe", R"(C:\Program Files\Corsair\iCUE.exe)", true, false);  // refuses taskkill
  const auto boost = engine_->activate_game_booster(BoosterCategoryChoice{{"misc", true}});
  EXPECT_EQ(boost.processes_killed, 1);
  // The last field tells whether a path was found to start the program again. The 0 MB comes from
  // the refused memory query.
  EXPECT_THAT(boost.details, ElementsAre(BoostDetail{"wallpaper32.exe", 0, false}));
  EXPECT_TRUE(engine_->_booster_saved_processes.empty());
  EXPECT_EQ(running("icue.exe").size(), 1u);

  const auto restore = engine_->deactivate_game_booster();
  EXPECT_EQ(restore.processes_restored, 0);
  // Nothing was saved, so there is nothing to attempt, and a program without a path does not count
  // as a failure either.
  EXPECT_EQ(restore.processes_failed, 0);
  EXPECT_TRUE(running("wallpaper32.exe").empty());
}

TEST_F(GameBoosterTest, OnlyTheUsersOwnProcessesOfTheNameAreEnded) {
  machine_->set_admin(true);  // rights to end anything: the filter, not Windows, spares them
  sim::SimProcess other{machine_->new_pid(), 0, "chrome.exe", kChrome, {kChrome}, 200 * kMiB};
  // Both user and session differ from the player's, so the test does not show which of the two the
  // filter goes by.
  other.user = "guest";
  other.session = 2;
  machine_->process_table().add(other);

  const auto boost = engine_->activate_game_booster(BoosterCategoryChoice{{"browsers", true}});
  // The memory also leaves the guest's process out: with its 200 MB the figure would be 785.
  EXPECT_THAT(boost.details, Contains(BoostDetail{"chrome.exe", 585, true}));
  const auto chrome = running("chrome.exe");
  ASSERT_EQ(chrome.size(), 1u);
  EXPECT_EQ(chrome[0].pid, other.pid);
}

// Deactivation does not look for a running instance first. The Chrome started by hand stays, the
// relaunch adds another, and the 2 restored are Chrome and Edge.
TEST_F(GameBoosterTest, ProgramStartedAgainByHandIsStartedASecondTime) {
  engine_->activate_game_booster(BoosterCategoryChoice{{"browsers", true}});
  ASSERT_TRUE(machine_->processes().start_detached({kChrome}));
  EXPECT_EQ(engine_->deactivate_game_booster().processes_restored, 2);
  EXPECT_EQ(running("chrome.exe").size(), 2u);
}

// Seven processes make up the total: four browsers and one each for music, launchers and cloud
// sync, with 670 + 180 + 230 + 90 = 1170 MB. Ticked categories with nothing running, such as
// adobe, get no entry. The entries follow neither the category table, where cloud_sync precedes
// launchers, nor their size.
TEST_F(GameBoosterTest, PotentialCountGroupsRunningProcessesByCategory) {
  const auto stats = engine_->get_potential_boost_stats();
  EXPECT_EQ(stats.process_count, 7);
  EXPECT_DOUBLE_EQ(stats.total_ram_mb, 670 + 180 + 230 + 90);
  EXPECT_THAT(stats.by_category,
              ElementsAre(CategoryPotential{"browsers", "Browsers", 670, 4},
                          CategoryPotential{"music", "Music Apps", 180, 1},
                          CategoryPotential{"launchers", "Game Launchers", 230, 1},
                          CategoryPotential{"cloud_sync", "Cloud Sync", 90, 1}));
  // Nothing is closed by counting.
  EXPECT_EQ(running("chrome.exe").size(), 3u);
  EXPECT_EQ(
      engine_->get_potential_boost_stats(BoosterCategoryChoice{{"office", true}}).process_count, 0);
}

}  // namespace
}  // namespace optimizers

/*
 * Checks how game folders are discovered and how processes are judged by them. Tests plant
 * launcher keys, library files and folders in the simulated PC, then either list the folders
 * afresh or ask BoosterRules, which gets them from a GameFolders object and takes the settings
 * with each call. The rules decide what is a game, what is protected and what a boost may close or
 * start again. Where the background and in-app engines answer differently, both are asked.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "utils/booster/auto_booster_config.h"
#include "utils/booster/booster_fixture.h"
#include "utils/booster/booster_rules.h"
#include "utils/booster/game_folders.h"

namespace booster {
namespace {

using platform::Hive;
using ::testing::ElementsAre;

constexpr const char* kSteamKey = R"(SOFTWARE\WOW6432Node\Valve\Steam)";
constexpr const char* kEpicKey = R"(SOFTWARE\WOW6432Node\Epic Games\EpicGamesLauncher)";

// A PC without launchers unless a test installs one.
class GameFoldersTest : public booster_test::BoosterTest {
 protected:
  // Takes away the Steam key and library folder, so that an expected list names just what the test
  // itself creates.
  void SetUp() override {
    (void)machine_->raw_registry().delete_tree(Hive::local_machine,
                                               R"(SOFTWARE\WOW6432Node\Valve)");
    // host_path() turns the Windows path into the real directory inside the sandbox, which the
    // standard library can delete.
    std::filesystem::remove_all(machine_->host_path(R"(C:\Program Files (x86)\Steam\steamapps)"));
  }

  // Searches anew on each call, unlike GameFolders, which keeps its first list.
  std::vector<std::string> discover(Engine engine = Engine::background) {
    return get_game_directories_from_registry(*machine_, engine);
  }
};

TEST_F(GameFoldersTest, SteamAndItsLibrariesComeFirstEachFolderOnce) {
  set_value(Hive::local_machine, kSteamKey, "InstallPath", R"(D:\Steam)");
  make_folder(R"(D:\Steam\steamapps\common)");
  make_folder(R"(E:\SteamLibrary\steamapps\common)");
  make_folder(R"(E:\steamlibrary\steamapps\common)");
  make_folder(R"(C:\Games)");
  // The doubled backslashes are the file's own escapes for one. Entry 0 repeats the folder from
  // the registry and is listed once. Entries 1 and 2 differ in letter case and both stay, as the
  // comparison is by spelling. Entry 3 has no folder on the PC and is left out. C:\Games is in no
  // library file; it is a fallback, and those come last.
  write_file(R"(D:\Steam\steamapps\libraryfolders.vdf)",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\Steam\"\n\t}\n"
             "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"E:\\\\SteamLibrary\"\n\t}\n"
             "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"E:\\\\steamlibrary\"\n\t}\n"
             "\t\"3\"\n\t{\n\t\t\"path\"\t\t\"F:\\\\Gone\"\n\t}\n}\n");

  EXPECT_THAT(discover(),
              ElementsAre(R"(D:\Steam\steamapps\common)", R"(E:\SteamLibrary\steamapps\common)",
                          R"(E:\steamlibrary\steamapps\common)", R"(C:\Games)"));
}

TEST_F(GameFoldersTest, WithoutTheSteamKeyNoLibraryIsReadButFallbacksApply) {
  write_file(R"(C:\Program Files (x86)\Steam\steamapps\libraryfolders.vdf)",
             "\"1\" { \"path\" \"E:\\\\SteamLibrary\" }");
  make_folder(R"(E:\SteamLibrary\steamapps\common)");
  // A fallback folder, found because it exists and not through the registry or the library file.
  make_folder(R"(C:\Program Files (x86)\Steam\steamapps\common)");
  EXPECT_THAT(discover(), ElementsAre(R"(C:\Program Files (x86)\Steam\steamapps\common)"));
}

TEST_F(GameFoldersTest, EpicManifestsGiveTheParentsOfTheirInstallLocations) {
  set_value(Hive::local_machine, kEpicKey, "AppDataPath", R"(C:\ProgramData\Epic\Data)");
  make_folder(R"(D:\Epic Games\Fortnite)");
  // The comma before the closing brace is not valid JSON, so the location has to be found without
  // a strict parser. D:\Epic Games\Fortnite yields its parent, D:\Epic Games.
  write_file(R"(C:\ProgramData\Epic\Data\Manifests\A.item)",
             "{\n\t\"InstallLocation\" : \"D:\\\\Epic Games\\\\Fortnite\",\n}");
  write_file(R"(C:\ProgramData\Epic\Data\Manifests\notes.txt)",
             "\"InstallLocation\": \"C:\\\\Other\\\\x\"");
  // This folder has to exist: otherwise its absence from the result would not show that notes.txt
  // was skipped for lacking the .item extension.
  make_folder(R"(C:\Other)");
  EXPECT_THAT(discover(), ElementsAre(R"(D:\Epic Games)"));
}

TEST_F(GameFoldersTest, OnlyTheInAppBoosterReadsTheOtherLaunchers) {
  set_value(Hive::local_machine, R"(SOFTWARE\WOW6432Node\Ubisoft\Launcher)", "InstallDir",
            R"(C:\Ubisoft)");
  // The value is an icon reference: a quoted program path followed by an index. Quotes, index and
  // file name must go before C:\Battle.net is left. The Ubisoft value above is a plain folder, to
  // which "games" is added.
  set_value(Hive::local_machine,
            R"(SOFTWARE\WOW6432Node\Blizzard Entertainment\Battle.net\Capabilities)",
            "ApplicationIcon", R"("C:\Battle.net\Battle.net Launcher.exe",0)");
  make_folder(R"(C:\Ubisoft\games)");
  make_folder(R"(C:\Battle.net)");
  // No registry value points here; the in-app engine finds this folder by its existence alone.
  make_folder(R"(C:\Program Files (x86)\Origin Games)");

  EXPECT_TRUE(discover(Engine::background).empty());
  EXPECT_THAT(discover(Engine::in_app), ElementsAre(R"(C:\Ubisoft\games)", R"(C:\Battle.net)",
                                                    R"(C:\Program Files (x86)\Origin Games)"));
}

TEST_F(GameFoldersTest, TheListIsBuiltOnceAndKeptForTheRun) {
  GameFolders folders(*machine_, Engine::background);
  const auto first = folders.get_game_directories();
  make_folder(R"(C:\Games)");
  EXPECT_EQ(folders.get_game_directories(), first);
  // A fresh search does see C:\Games, so the equality above comes from the kept list and not from
  // a folder that goes unnoticed.
  EXPECT_NE(discover(), first);
}

// The tests of both engines, with "C:\Games" as the only game folder.
class RulesTest : public booster_test::BoosterTest {
 protected:
  // The members are constructed before SetUp() runs, so this folder counts only because the list
  // is not built until a rule first asks for it.
  void SetUp() override { make_folder(R"(C:\Games)"); }

  bool is_game(std::string_view name, std::optional<std::string> path,
               const BoosterSettings& settings) {
    return rules_.is_game(settings, name, path);
  }

  BoosterSettings settings_ = default_config(Engine::background)["settings"];
  // Has to precede rules_, which is constructed from it.
  GameFolders folders_{*machine_, Engine::background};
  BoosterRules rules_{Engine::background, folders_};
};

struct GameCase {
  const char* name;
  // Without a path, only the name and the custom executables can make the process a game.
  std::optional<std::string> path;
  std::vector<std::string> custom_paths;
  std::vector<std::string> custom_executables;
  bool game;
};

TEST_F(RulesTest, GameDetectionByNameFolderAndCustomLists) {
  // Names and paths match without regard to case. The folder test looks at how the path begins and
  // not at folder boundaries, so C:\GamesArchive\tool.exe matches C:\Games. Launcher names win
  // over the folder, blank custom paths are ignored, and an empty process name is no game even
  // inside a game folder.
  const std::vector<GameCase> cases = {
      {"cs2.exe", std::nullopt, {}, {}, true},
      {"CS2.EXE", R"(C:\Users\gamer\Downloads\cs2.exe)", {}, {}, true},
      {"tool.exe", R"(C:\GamesArchive\tool.exe)", {}, {}, true},
      {"x.exe", R"(c:\games\x\x.exe)", {}, {}, true},
      {"notepad.exe", R"(C:\Windows\notepad.exe)", {}, {}, false},
      {"notepad.exe", std::nullopt, {}, {}, false},
      // Launchers and the product itself inside a game folder are no games.
      {"steam.exe", R"(C:\Games\Steam\steam.exe)", {}, {}, false},
      {"EpicGamesLauncher.exe", R"(C:\Games\Epic\EpicGamesLauncher.exe)", {}, {}, false},
      {"torvane_tool.exe", R"(C:\Games\torvane_tool.exe)", {}, {}, false},
      // An empty custom path would be inside every path.
      {"app.exe", R"(D:\Apps\app.exe)", {"", "  "}, {}, false},
      {"app.exe", R"(D:\Apps\app.exe)", {R"(d:\apps)"}, {}, true},
      {"mygame.exe", std::nullopt, {}, {"MyGame.EXE"}, true},
      {"", R"(C:\Games\x.exe)", {}, {}, false},
  };
  for (const auto& c : cases) {
    // A copy for each case, so that one case's custom lists do not reach the next.
    BoosterSettings settings = settings_;
    settings["custom_game_paths"] = c.custom_paths;
    settings["custom_executables"] = c.custom_executables;
    EXPECT_EQ(is_game(c.name, c.path, settings), c.game)
        << c.name << " at " << c.path.value_or("(no path)");
  }
}

TEST_F(RulesTest, ProtectionByTableNameRuleAndBothWhitelists) {
  // Spelled differently from the "discord.exe" asked about below, which shows that whitelist
  // entries match in any case.
  settings_["whitelist"] = {"Discord.EXE"};
  settings_["remembered_whitelist"] = {"spotify.exe"};
  GameFolders in_app_folders(*machine_, Engine::in_app);
  const BoosterRules in_app(Engine::in_app, in_app_folders);
  struct Case {
    const char* name;
    bool background;
    bool in_app;
  };
  // The engines part on two names: my_auto_booster.exe and AutoBoosterService.exe are protected by
  // the background engine but not by the in-app one. Both engines honour both whitelists.
  for (const auto& c : std::vector<Case>{
           {"svchost.exe", true, true},
           {"Steam.exe", true, true},
           {"TorvaneHelper-2.exe", true, true},
           {"auto_booster_service.exe", true, true},
           {"my_auto_booster.exe", true, false},
           {"AutoBoosterService.exe", true, false},
           {"discord.exe", true, true},
           {"spotify.exe", true, true},
           {"chrome.exe", false, false},
       }) {
    EXPECT_EQ(rules_.is_protected(settings_, c.name), c.background) << c.name;
    EXPECT_EQ(in_app.is_protected(settings_, c.name), c.in_app) << c.name;
  }
}

TEST_F(RulesTest, NormalModeClosesTheSwitchedOnCategoriesOnly) {
  // Browsers are switched off here, while Spotify below relies on its category being on by
  // default.
  settings_["kill_browsers"] = false;
  settings_["whitelist"] = {"winword.exe"};
  EXPECT_FALSE(rules_.should_kill_predefined(settings_, "chrome.exe"));
  EXPECT_TRUE(rules_.should_kill_predefined(settings_, "Spotify.exe"));
  EXPECT_FALSE(rules_.should_kill_predefined(settings_, "discord.exe"));  // off by default
  EXPECT_FALSE(rules_.should_kill_predefined(settings_, "WINWORD.EXE"));  // whitelisted
  EXPECT_FALSE(rules_.should_kill_predefined(settings_, "vlc.exe"));      // in no category
  // A kill_ setting that the settings lack counts as off.
  EXPECT_FALSE(rules_.should_kill_predefined(BoosterSettings::object(), "spotify.exe"));
}

TEST_F(RulesTest, AggressiveModeTakesWhatHoldsAtLeastTheThreshold) {
  // The default threshold is 50 MB and is inclusive: 49.9 stays, 50.0 qualifies.
  EXPECT_FALSE(rules_.qualifies_aggressive(settings_, "blender.exe", 49.9));
  EXPECT_TRUE(rules_.qualifies_aggressive(settings_, "blender.exe", 50.0));
  // A known game and explorer.exe are left out however much memory they hold.
  EXPECT_FALSE(rules_.qualifies_aggressive(settings_, "cs2.exe", 4000));
  EXPECT_FALSE(rules_.qualifies_aggressive(settings_, "explorer.exe", 4000));
  settings_["min_ram_mb"] = "a lot";  // a value of another type counts as missing
  EXPECT_TRUE(rules_.qualifies_aggressive(settings_, "blender.exe", 50.0));
  settings_["min_ram_mb"] = 500;
  // 499.5 is far above the default of 50, so the refusal shows that the setting of 500 is in use.
  EXPECT_FALSE(rules_.qualifies_aggressive(settings_, "blender.exe", 499.5));
}

TEST_F(RulesTest, BrowsersAndChatAreNeverStartedAgain) {
  // The function takes no settings, so no user choice can change its answer. The capital letter
  // checks that case is ignored.
  EXPECT_TRUE(BoosterRules::never_restored("Chrome.exe"));
  EXPECT_TRUE(BoosterRules::never_restored("discord.exe"));
  EXPECT_FALSE(BoosterRules::never_restored("spotify.exe"));
}

}  // namespace
}  // namespace booster

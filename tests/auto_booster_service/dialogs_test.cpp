// The rules of the two dialogs, apart from their windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auto_booster_service/confirmation_dialog.h"
#include "auto_booster_service/whitelist_dialog.h"

namespace auto_booster {
namespace {

using ::testing::ElementsAre;
using Kind = WhitelistEdit::Kind;

ProcessConfirmationDialog two_candidates() {
  return ProcessConfirmationDialog({{"chrome.exe", 10, std::nullopt, 310.4},
                                    {"chrome.exe", 11, std::nullopt, 95},
                                    {"blender.exe", 12, std::nullopt, 80.5}},
                                   "arena.exe");
}

TEST(ConfirmationDialog, ShowsTheCandidatesTickedForClosing) {
  const auto dialog = two_candidates();
  EXPECT_EQ(dialog.title(), "Game Detected: arena.exe");
  EXPECT_EQ(dialog.subtitle(),
            "Found 3 processes using more than 50 MB RAM.\nSelect which ones to close:");
  EXPECT_EQ(ProcessConfirmationDialog::row_text(dialog.processes()[0]), "chrome.exe - 310 MB");
  EXPECT_EQ(dialog._on_confirm(), (ConfirmationAnswer{{"chrome.exe", "blender.exe"}, {}, true}));
}

TEST(ConfirmationDialog, WhitelistingTwiceLeavesTheRowWithNeitherMark) {
  auto dialog = two_candidates();
  dialog._toggle_whitelist("blender.exe");
  EXPECT_FALSE(dialog.kill("blender.exe"));
  EXPECT_TRUE(dialog.whitelisted("blender.exe"));
  dialog._toggle_whitelist("blender.exe");
  EXPECT_FALSE(dialog.kill("blender.exe"));
  EXPECT_FALSE(dialog.whitelisted("blender.exe"));
  EXPECT_EQ(dialog._on_confirm(), (ConfirmationAnswer{{"chrome.exe"}, {}, true}));
}

TEST(ConfirmationDialog, TickingCloseClearsTheWhitelistMark) {
  auto dialog = two_candidates();
  dialog._toggle_whitelist("chrome.exe");
  dialog._on_kill_toggle("blender.exe", false);
  EXPECT_EQ(dialog._on_confirm(), (ConfirmationAnswer{{}, {"chrome.exe"}, true}));
  dialog._on_kill_toggle("chrome.exe", true);
  dialog.set_remember(false);
  EXPECT_EQ(dialog._on_confirm(), (ConfirmationAnswer{{"chrome.exe"}, {}, false}));
}

WhitelistDialog sample_whitelist() {
  return WhitelistDialog({{"Spotify.exe", "Spotify", "🎵", "Music", 180, true},
                          {"chrome.exe", "Google Chrome", "🌐", "Browser", 310, false}},
                         {{"chrome.exe", 310, false}, {"blender.exe", 400, false}},
                         {{"spotify.exe", "Spotify", "🎵", "Music", "remembered"},
                          {"blender.exe", "blender.exe", "⚙️", "Other", "whitelist"}});
}

TEST(WhitelistDialog, TabsShareTheTickOfANameAndTheWhitelistTabSetsIt) {
  auto dialog = sample_whitelist();
  EXPECT_TRUE(dialog.ticked("Spotify.exe"));
  EXPECT_TRUE(dialog.ticked("blender.exe"));  // its stored text is the row's name
  dialog.set_ticked("chrome.exe", true);
  EXPECT_EQ(dialog.edits(), (std::vector<WhitelistEdit>{{Kind::add, "Spotify.exe"},
                                                        {Kind::add, "chrome.exe"},
                                                        {Kind::add, "blender.exe"}}));
  dialog.set_whitelist_row_ticked(0, false);
  EXPECT_EQ(dialog.edits().back(), (WhitelistEdit{Kind::remove, "spotify.exe"}));
}

TEST(WhitelistDialog, SavingKeepsARememberedEntryWhereItIsAndClearingRemovesItEverywhere) {
  WhitelistLists lists{{"Blender.EXE"}, {"spotify.exe", "SPOTIFY.exe"}};
  std::vector<std::string> log;
  apply_whitelist_edits({{Kind::add, "Spotify.exe"}, {Kind::add, "chrome.exe"}}, lists, &log);
  EXPECT_EQ(lists, (WhitelistLists{{"Blender.EXE", "chrome.exe"}, {"spotify.exe", "SPOTIFY.exe"}}));
  EXPECT_THAT(log, ElementsAre("Added to whitelist: chrome.exe"));

  log.clear();
  apply_whitelist_edits(
      {{Kind::remove, "Spotify.exe"}, {Kind::remove, "blender.exe"}, {Kind::remove, "vlc.exe"}},
      lists, &log);
  EXPECT_EQ(lists, (WhitelistLists{{"chrome.exe"}, {}}));
  EXPECT_THAT(log, ElementsAre("Removed from remembered whitelist: Spotify.exe",
                               "Removed from whitelist: blender.exe"));
}

}  // namespace
}  // namespace auto_booster

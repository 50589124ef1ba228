// Shows the confirmation dialog ("confirm"), the whitelist dialog ("whitelist") or the
// whitelist dialog with nothing in it ("empty") with sample rows, through this build's UI.
#include <iostream>
#include <string>

#include "auto_booster_service/native_ui.h"

using namespace auto_booster;

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "confirm";
  const auto ui = make_native_ui(argc, argv);
  if (which == "confirm") {
    ProcessConfirmationDialog dialog({{"chrome.exe", 10, std::nullopt, 310.4},
                                      {"chrome.exe", 11, std::nullopt, 180},
                                      {"Discord.exe", 12, std::nullopt, 210},
                                      {"blender.exe", 13, std::nullopt, 1480.5},
                                      {"OneDrive.exe", 14, std::nullopt, 90},
                                      {"msedge.exe", 15, std::nullopt, 85}},
                                     "eldenring.exe");
    const auto answer = ui->confirm_processes(dialog);
    std::cout << (answer ? "confirmed" : "cancelled") << "\n";
    return 0;
  }
  const bool empty = which == "empty";
  WhitelistDialog dialog(
      empty ? std::vector<RunningApp>{}
            : std::vector<RunningApp>{{"chrome.exe", "Google Chrome", "🌐", "Browser", 310, false},
                                      {"Discord.exe", "Discord", "💬", "Communication", 210, true},
                                      {"Spotify.exe", "Spotify", "🎵", "Music", 180, false},
                                      {"OneDrive.exe", "OneDrive", "☁️", "Cloud", 90, false}},
      empty ? std::vector<RunningProcess>{}
            : std::vector<RunningProcess>{{"blender.exe", 1480, false}, {"chrome.exe", 310, false}},
      empty ? std::vector<WhitelistedItem>{}
            : std::vector<WhitelistedItem>{
                  {"discord.exe", "Discord", "💬", "Communication", "whitelist"},
                  {"obs-helper.exe", "obs-helper.exe", "⚙️", "Other", "remembered"}});
  ui->show_whitelist(dialog, [](const WhitelistDialog&) { std::cout << "saved\n"; });
  return 0;
}

#include "platform/sim/fresh/fresh_apps.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/tools/command_line.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegType;
using platform::RegValue;

constexpr std::uint64_t kMiB = 1024 * 1024;

constexpr std::string_view kChrome = R"(C:\Program Files\Google\Chrome\Application\chrome.exe)";
constexpr std::string_view kRealtek =
    R"(C:\Windows\System32\DriverStore\FileRepository\realtekservice.inf_amd64_3f6f4a1b2c9d8e7f\RtkAudUService64.exe)";

// Installed programs, and the files that pile up in the folders the clean-ups empty.
constexpr auto kFiles = std::to_array<std::string_view>({
    R"(C:\Windows\System32\services.exe)",
    R"(C:\Program Files\Torvane\Torvane.exe)",
    R"(C:\Windows\System32\svchost.exe)",
    R"(C:\Windows\System32\SecurityHealthSystray.exe)",
    kRealtek,
    kChrome,
    R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)",
    R"(C:\Users\gamer\AppData\Local\Discord\Update.exe)",
    R"(C:\Users\gamer\AppData\Local\Discord\app-1.0.9147\Discord.exe)",
    R"(C:\Users\gamer\AppData\Roaming\Spotify\Spotify.exe)",
    R"(C:\Program Files (x86)\Steam\steam.exe)",
    R"(C:\Program Files (x86)\Steam\bin\cef\cef.win7x64\steamwebhelper.exe)",
    R"(C:\Program Files (x86)\Epic Games\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe)",
    R"(C:\Users\gamer\AppData\Local\Microsoft\OneDrive\OneDrive.exe)",
    R"(C:\Users\gamer\AppData\Local\Temp\chrome_installer.log)",
    R"(C:\Users\gamer\AppData\Local\Temp\wct8A1F.tmp)",
    R"(C:\Users\gamer\AppData\Local\Temp\~DF3C2A91B7E4.TMP)",
    R"(C:\Users\gamer\AppData\Local\Temp\MpCmdRun.log)",
    R"(C:\Users\gamer\AppData\Local\Temp\StructuredQuery.log)",
    R"(C:\Users\gamer\AppData\Local\Temp\Discord Crashes\crash_2026-12-19.dmp)",
    R"(C:\Users\gamer\AppData\Local\Temp\Discord Crashes\settings.dat)",
    R"(C:\Users\gamer\AppData\Local\Temp\7zS4F21\setup.exe)",
    R"(C:\Users\gamer\AppData\Local\Temp\7zS4F21\data\payload.bin)",
    R"(C:\Users\gamer\Documents\Tax return 2025.xlsx)",
    R"(C:\Users\gamer\Documents\Saves\slot1.sav)",
    R"(C:\Windows\Temp\MpSigStub.log)",
    R"(C:\Windows\Temp\DMI4F2.tmp\dmi.log)",
    R"(C:\Windows\SoftwareDistribution\Download\5e3f9a1c2b7d4e8f\Windows11.0-KB5034765-x64.cab)",
    R"(C:\Windows\SoftwareDistribution\Download\a81c44e0f3b24d6c\metadata.xml)",
    R"(C:\Users\gamer\AppData\Local\NVIDIA\DXCache\b2a4f9e1c7d3_0.nvph)",
    R"(C:\Users\gamer\AppData\Local\NVIDIA\DXCache\b2a4f9e1c7d3_1.nvph)",
    R"(C:\Users\gamer\AppData\Local\NVIDIA\GLCache\3f1c9a\5d2e\gl.bin)",
    R"(C:\Users\gamer\AppData\Local\D3DSCache\6f2b1a9c4d3e5f70\e8b1.idx)",
    R"(C:\Users\gamer\AppData\Local\D3DSCache\6f2b1a9c4d3e5f70\e8b1.val)",
    R"(C:\Users\gamer\AppData\Local\Steam\htmlcache\Cache\data_0)",
    R"(C:\Users\gamer\AppData\Local\Steam\htmlcache\Cache\data_1)",
    R"(C:\Users\gamer\AppData\Local\Steam\htmlcache\Code Cache\js\index)",
    R"(C:\Users\gamer\AppData\Local\Steam\htmlcache\Cookies)",
    R"(C:\Users\gamer\AppData\Local\EpicGamesLauncher\Saved\webcache\index)",
    R"(C:\Users\gamer\AppData\Local\EpicGamesLauncher\Saved\webcache\data_0)",
    R"(C:\Users\gamer\AppData\Local\EpicGamesLauncher\Saved\Logs\EpicGamesLauncher.log)",
    R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup\Rainmeter.lnk)",
    R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup\Logitech G HUB.lnk)",
    R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup\Slack.lnk.disabled)",
});

struct Junction {
  std::string_view link;
  std::string_view target;
};

// A link some installer left in the temporary folder; a clean-up must not empty its target.
constexpr std::array<Junction, 1> kJunctions = {{
    {R"(C:\Users\gamer\AppData\Local\Temp\Documents Link)", R"(C:\Users\gamer\Documents)"},
}};

struct ProgramRow {
  std::string_view key;
  std::string_view parent;  // key of the parent row; "" the desktop shell, "-" one that exited
  std::string_view path;
  std::string_view arguments;
  std::uint64_t mib;
  bool elevated;
  bool hidden;
  std::string_view held;  // a file it holds open
};

constexpr auto kPrograms = std::to_array<ProgramRow>({
    {"services", "system", R"(C:\Windows\System32\services.exe)", "", 11, true, true, ""},
    {"svchost1", "services", R"(C:\Windows\System32\svchost.exe)", "-k netsvcs -p", 38, true, false,
     ""},
    {"svchost2", "services", R"(C:\Windows\System32\svchost.exe)",
     "-k LocalServiceNetworkRestricted -p", 22, true, false, ""},
    {"realtek", "services", kRealtek, "", 9, true, false, ""},
    {"realtek_user", "", kRealtek, "-background", 7, false, false, ""},
    {"security", "", R"(C:\Windows\System32\SecurityHealthSystray.exe)", "", 6, false, false, ""},
    {"chrome", "", kChrome, "", 310, false, false,
     R"(C:\Users\gamer\AppData\Local\Temp\chrome_installer.log)"},
    {"chrome_renderer", "chrome", kChrome, "--type=renderer", 180, false, false, ""},
    {"chrome_gpu", "chrome", kChrome, "--type=gpu-process", 95, false, false, ""},
    {"edge", "", R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)",
     "--no-startup-window --win-session-start", 85, false, false, ""},
    {"discord", "-", R"(C:\Users\gamer\AppData\Local\Discord\app-1.0.9147\Discord.exe)", "", 210,
     false, false, R"(C:\Users\gamer\AppData\Local\Temp\Discord Crashes\settings.dat)"},
    {"discord_renderer", "discord",
     R"(C:\Users\gamer\AppData\Local\Discord\app-1.0.9147\Discord.exe)", "--type=renderer", 160,
     false, false, ""},
    {"spotify", "", R"(C:\Users\gamer\AppData\Roaming\Spotify\Spotify.exe)", "", 180, false, false,
     ""},
    {"steam", "", R"(C:\Program Files (x86)\Steam\steam.exe)", "-silent", 160, false, false, ""},
    {"steamwebhelper", "steam",
     R"(C:\Program Files (x86)\Steam\bin\cef\cef.win7x64\steamwebhelper.exe)", "", 120, false,
     false, ""},
    {"epic", "",
     R"(C:\Program Files (x86)\Epic Games\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe)",
     "-silent", 230, false, false, ""},
    {"onedrive", "", R"(C:\Users\gamer\AppData\Local\Microsoft\OneDrive\OneDrive.exe)",
     "/background", 90, false, false, ""},
});

struct StartupValue {
  Hive hive;
  std::string_view name;
  RegType type;
  std::string_view data;
};

constexpr std::string_view kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::string_view kApprovedKey =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";

constexpr auto kRunValues = std::to_array<StartupValue>({
    {Hive::current_user, "Discord", RegType::sz,
     R"(C:\Users\gamer\AppData\Local\Discord\Update.exe --processStart Discord.exe)"},
    {Hive::current_user, "Spotify", RegType::sz,
     R"("C:\Users\gamer\AppData\Roaming\Spotify\Spotify.exe" --autostart --minimized)"},
    {Hive::current_user, "Steam", RegType::sz,
     R"("C:\Program Files (x86)\Steam\steam.exe" -silent)"},
    {Hive::current_user, "EpicGamesLauncher", RegType::sz,
     R"("C:\Program Files (x86)\Epic Games\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe" -silent)"},
    {Hive::current_user, "OneDrive", RegType::sz,
     R"("C:\Users\gamer\AppData\Local\Microsoft\OneDrive\OneDrive.exe" /background)"},
    {Hive::current_user, "MicrosoftEdgeAutoLaunch_5A1B9C3D7E2F40618A9B0C1D2E3F4A5B", RegType::sz,
     R"("C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe" --no-startup-window --win-session-start)"},
    {Hive::local_machine, "SecurityHealth", RegType::expand_sz,
     R"(%windir%\system32\SecurityHealthSystray.exe)"},
    {Hive::local_machine, "RtkAudUService", RegType::sz,
     R"("C:\Windows\System32\DriverStore\FileRepository\realtekservice.inf_amd64_3f6f4a1b2c9d8e7f\RtkAudUService64.exe" -background)"},
});

struct Approval {
  Hive hive;
  std::string_view name;
  std::uint8_t state;   // 2 enabled, 3 disabled; Windows writes 6 for some machine entries
  bool with_timestamp;  // Task Manager adds when it was switched off
};

constexpr auto kApprovals = std::to_array<Approval>({
    {Hive::current_user, "Discord", 2, false},
    {Hive::current_user, "Spotify", 3, true},
    {Hive::current_user, "Steam", 2, false},
    {Hive::current_user, "OneDrive", 2, false},
    {Hive::local_machine, "SecurityHealth", 6, false},
    {Hive::local_machine, "RtkAudUService", 2, false},
});

std::string parent_folder(std::string_view path) {
  return std::string(path.substr(0, path.find_last_of('\\')));
}

void add_files(Machine& machine) {
  auto& files = machine.sandbox();
  for (const auto path : kFiles) {
    files.make_directories(parent_folder(path));
    (void)files.write_file(path, path.ends_with(".exe") ? "MZ" : "cached data");
  }
  for (const auto& junction : kJunctions) (void)files.make_junction(junction.link, junction.target);
}

void add_programs(Machine& machine) {
  std::map<std::string_view, std::uint32_t> pids = {{"", kExplorerPid}, {"system", kSystemPid}};
  for (const auto& row : kPrograms) {
    const std::uint32_t pid = machine.new_pid();
    pids[row.key] = pid;
    const std::uint32_t parent = row.parent == "-" ? machine.new_pid() : pids.at(row.parent);
    std::vector<std::string> args = {std::string(row.path)};
    for (auto& arg : split_arguments(row.arguments)) args.push_back(std::move(arg));
    const std::string path(row.path);
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    machine.process_table().add(
        {pid, parent, name, path, std::move(args), row.mib * kMiB, row.elevated, row.hidden});
    if (!row.held.empty()) machine.process_table().hold(pid, machine.sandbox().hold(row.held));
  }
}

void add_startup_entries(Machine& machine) {
  auto& registry = machine.raw_registry();
  for (const Hive hive : {Hive::current_user, Hive::local_machine}) {
    (void)registry.create_key(hive, kApprovedKey);
  }
  for (const auto& value : kRunValues) {
    (void)registry.write(value.hive, kRunKey, value.name,
                         RegValue{value.type, std::string(value.data)});
  }
  for (const auto& approval : kApprovals) {
    std::vector<std::uint8_t> bytes(12, 0);
    bytes[0] = approval.state;
    if (approval.with_timestamp) {
      constexpr std::array<std::uint8_t, 8> kSwitchedOff = {0x80, 0x3c, 0x1f, 0x6e,
                                                            0x2b, 0x4a, 0xdb, 0x01};
      std::copy(kSwitchedOff.begin(), kSwitchedOff.end(), bytes.begin() + 4);
    }
    (void)registry.write(approval.hive, kApprovedKey, approval.name, RegValue::binary(bytes));
  }
}

}  // namespace

void apply_fresh_apps(Machine& machine) {
  add_files(machine);
  add_programs(machine);
  add_startup_entries(machine);
}

}  // namespace sim

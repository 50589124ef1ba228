#include "platform/sim/fresh/fresh_packages.h"

#include <array>
#include <string>

#include "platform/sim/machine.h"
#include "platform/sim/state/app_store.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

struct StockPackage {
  std::string_view full_name;
  bool provisioned;
};

constexpr auto kUserPackages = std::to_array<StockPackage>({
    {"Microsoft.BingNews_4.55.62231.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.BingWeather_4.53.52331.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.GetHelp_10.2308.12552.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.Getstarted_10.2312.1.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.MicrosoftSolitaireCollection_4.19.3190.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.WindowsFeedbackHub_1.2309.12711.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.WindowsMaps_11.2311.0.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.YourPhone_1.23112.180.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.ZuneVideo_10.23111.10011.0_x64__8wekyb3d8bbwe", true},
    {"microsoft.windowscommunicationsapps_16005.14326.21710.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.MicrosoftOfficeHub_18.2311.1071.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.549981C3F5F10_4.2308.1005.0_x64__8wekyb3d8bbwe", true},
    {"MicrosoftTeams_23320.3021.2567.4799_x64__8wekyb3d8bbwe", true},
    {"SpotifyAB.SpotifyMusic_1.226.1081.0_x86__zpdnekdrzrea0", false},
    {"Disney.37853FC22B2CE_6.8.2.0_x64__6rarf9sa4v8jt", false},
    {"king.com.CandyCrushSaga_1.2660.1.0_x86__kgqvnymyfvs32", false},
    {"4DF9E0F8.Netflix_6.99.5.0_x64__mcm4njqhnhss8", false},
    {"Microsoft.GamingApp_2311.1001.4.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.XboxGameOverlay_1.54.4001.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.XboxGamingOverlay_7.123.11201.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.XboxIdentityProvider_12.110.15002.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.XboxSpeechToTextOverlay_1.97.17002.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.WindowsStore_22311.1401.5.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.WindowsCalculator_11.2311.0.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.Windows.Photos_2023.11110.8002.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.DesktopAppInstaller_1.21.3482.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.WindowsNotepad_11.2311.35.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.WindowsTerminal_1.18.3181.0_x64__8wekyb3d8bbwe", true},
});

// Store product id to the package winget installs for it.
constexpr auto kCatalogue = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"9WZDNCRFHVFW", "Microsoft.BingNews_4.55.62231.0_x64__8wekyb3d8bbwe"},
    {"9WZDNCRFJ3Q2", "Microsoft.BingWeather_4.53.52331.0_x64__8wekyb3d8bbwe"},
    {"9WZDNCRFHWD2", "Microsoft.MicrosoftSolitaireCollection_4.19.3190.0_x64__8wekyb3d8bbwe"},
    {"9NBLGGH10PG8", "Microsoft.People_10.2202.100.0_x64__8wekyb3d8bbwe"},
    {"9NBLGGH4R32N", "Microsoft.WindowsFeedbackHub_1.2309.12711.0_x64__8wekyb3d8bbwe"},
    {"9WZDNCRDTBVB", "Microsoft.WindowsMaps_11.2311.0.0_x64__8wekyb3d8bbwe"},
    {"9NMPJ99VJBWV", "Microsoft.YourPhone_1.23112.180.0_x64__8wekyb3d8bbwe"},
    {"9WZDNCRFJ3P2", "Microsoft.ZuneVideo_10.23111.10011.0_x64__8wekyb3d8bbwe"},
    {"9WZDNCRFHVQM", "microsoft.windowscommunicationsapps_16005.14326.21710.0_x64__8wekyb3d8bbwe"},
    {"9NG1H8B3ZC7M", "Microsoft.MixedReality.Portal_2000.21051.1282.0_x64__8wekyb3d8bbwe"},
    {"9WZDNCRFJ364", "Microsoft.SkypeApp_15.111.3204.0_x64__kzf8qxf38zg5c"},
    {"XPFFZHVGQWWLHB", "Microsoft.Office.OneNote_16001.14326.21738.0_x64__8wekyb3d8bbwe"},
    {"9NBLGGH42THS", "Microsoft.Microsoft3DViewer_7.2307.27042.0_x64__8wekyb3d8bbwe"},
    {"9WZDNCRD29V9", "Microsoft.MicrosoftOfficeHub_18.2311.1071.0_x64__8wekyb3d8bbwe"},
    {"9PKDZBMV1H3T", "Microsoft.GetHelp_10.2308.12552.0_x64__8wekyb3d8bbwe"},
    {"9WZDNCRDTBJJ", "Microsoft.Getstarted_10.2312.1.0_x64__8wekyb3d8bbwe"},
    {"9PBPCH085S3T", "Microsoft.Print3D_3.3.791.0_x64__8wekyb3d8bbwe"},
});

constexpr auto kProgramFiles = std::to_array<std::string_view>({
    R"(C:\Users\gamer\AppData\Local\Microsoft\WindowsApps\winget.exe)",
    R"(C:\Windows\System32\OneDriveSetup.exe)",
    R"(C:\Windows\SysWOW64\OneDriveSetup.exe)",
});

}  // namespace

void apply_fresh_packages(Machine& machine) {
  std::set<std::string> provisioned;
  for (const auto& package : kUserPackages) {
    const std::string full_name(package.full_name);
    const std::string key = std::string(kPackageRepositoryKey) + "\\" + full_name;
    (void)machine.raw_registry().write(Hive::current_user, key, "PackageRootFolder",
                                       RegValue::sz(install_location(full_name)));
    (void)machine.raw_registry().write(Hive::current_user, key, "PackageID",
                                       RegValue::sz(full_name));
    if (package.provisioned) provisioned.insert(full_name);
  }
  machine.app_store().set_provisioned(std::move(provisioned));
  std::map<std::string, std::string> catalogue;
  for (const auto& [id, full_name] : kCatalogue) catalogue.emplace(id, full_name);
  machine.app_store().set_catalogue(std::move(catalogue));
  for (const auto path : kProgramFiles) (void)machine.sandbox().write_file(path, "MZ");
}

}  // namespace sim

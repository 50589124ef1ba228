// The Debloat removals of preinstalled Store apps, the Xbox services and packages, and OneDrive,
// with restorers that put back what Windows can still supply.
#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "optimizers/child_runs.h"
#include "optimizers/optimizer.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

using platform::RegStatus;
using platform::RegType;
using platform::RunError;


constexpr auto kRemovalList = std::to_array<std::string_view>({
    "Microsoft.BingNews",
    "Microsoft.BingWeather",
    "Microsoft.GetHelp",
    "Microsoft.Getstarted",
    "Microsoft.MicrosoftSolitaireCollection",
    "Microsoft.People",
    "Microsoft.WindowsFeedbackHub",
    "Microsoft.WindowsMaps",
    "Microsoft.YourPhone",
    "Microsoft.ZuneVideo",
    "microsoft.windowscommunicationsapps",
    "Microsoft.MixedReality.Portal",
    "Microsoft.SkypeApp",
    "Microsoft.Office.OneNote",
    "Microsoft.Microsoft3DViewer",
    "Microsoft.MicrosoftOfficeHub",
    "Microsoft.549981C3F5F10",
    "SpotifyAB.SpotifyMusic",
    "Disney.37853FC22B2CE",
    "BytedancePte.Ltd.TikTok",
    "MicrosoftTeams",
    "Microsoft.Messaging",
    "Microsoft.Print3D",
    "Microsoft.Wallet",
    "Microsoft.Whiteboard",
    "Microsoft.ConnectivityStore",
    "Microsoft.NetworkSpeedTest",
    "Microsoft.News",
    "Microsoft.Office.Lens",
    "Microsoft.Office.Sway",
    "Microsoft.OneConnect",
    "Microsoft.AppConnector",
    "Microsoft.BingFinance",
    "Microsoft.BingSports",
    "Microsoft.BingTranslator",
    "Microsoft.BingFoodAndDrink",
    "Microsoft.BingHealthAndFitness",
    "Microsoft.BingTravel",
});

constexpr auto kPatterns = std::to_array<std::string_view>({
    "*CandyCrush*",
    "*BubbleWitch3Saga*",
    "*Netflix*",
    "*Facebook*",
    "*Twitter*",
    "*Flipboard*",
    "*Viber*",
    "*Hulu*",
    "*LinkedInForWindows*",
    "*AdobePhotoshopExpress*",
    "*HotspotShieldFreeVPN*",
    "*Duolingo*",
    "*PandoraMediaInc*",
    "*RoyalRevolt*",
    "*EclipseManager*",
    "*ActiproSoftwareLLC*",
    "*Wunderlist*",
    "*ACGMediaPlayer*",
    "*OneCalendar*",
    "*HiddenCityMysteryofShadows*",
    "*HiddenCity*",
    "*Microsoft.Advertising.Xaml*",
});

struct StoreApp {
  std::string_view package;
  std::string_view store_id;
};

constexpr auto kRestoreTable = std::to_array<StoreApp>({
    {"Microsoft.BingNews", "9WZDNCRFHVFW"},
    {"Microsoft.BingWeather", "9WZDNCRFJ3Q2"},
    {"Microsoft.MicrosoftSolitaireCollection", "9WZDNCRFHWD2"},
    {"Microsoft.People", "9NBLGGH10PG8"},
    {"Microsoft.WindowsFeedbackHub", "9NBLGGH4R32N"},
    {"Microsoft.WindowsMaps", "9WZDNCRDTBVB"},
    {"Microsoft.YourPhone", "9NMPJ99VJBWV"},
    {"Microsoft.ZuneVideo", "9WZDNCRFJ3P2"},
    {"Microsoft.windowscommunicationsapps", "9WZDNCRFHVQM"},
    {"Microsoft.MixedReality.Portal", "9NG1H8B3ZC7M"},
    {"Microsoft.SkypeApp", "9WZDNCRFJ364"},
    {"Microsoft.Office.OneNote", "XPFFZHVGQWWLHB"},
    {"Microsoft.Microsoft3DViewer", "9NBLGGH42THS"},
    {"Microsoft.MicrosoftOfficeHub", "9WZDNCRD29V9"},
    {"Microsoft.GetHelp", "9PKDZBMV1H3T"},
    {"Microsoft.Getstarted", "9WZDNCRDTBJJ"},
    {"Microsoft.Print3D", "9PBPCH085S3T"},
});

constexpr auto kMarkers = std::to_array<std::string_view>(
    {"BingNews", "Solitaire", "BingWeather", "ZuneVideo", "WindowsFeedbackHub", "YourPhone"});

constexpr const char* kPackageRepository =
    R"(SOFTWARE\Classes\Local Settings\Software\Microsoft\Windows\CurrentVersion\AppModel\Repository\Packages)";

const std::vector<std::string_view> kXboxServices = {"XblAuthManager", "XblGameSave", "XboxGipSvc",
                                                     "XboxNetApiSvc"};
constexpr auto kXboxPackages = std::to_array<std::string_view>({
    "Microsoft.XboxApp",
    "Microsoft.XboxGameOverlay",
    "Microsoft.XboxGamingOverlay",
    "Microsoft.XboxIdentityProvider",
    "Microsoft.XboxSpeechToTextOverlay",
});

constexpr const char* kOneDrivePolicy =
    R"(SOFTWARE\Wow6432Node\Policies\Microsoft\Windows\OneDrive)";
constexpr const char* kOneDriveBlock = "DisableFileSyncNGSC";
constexpr const char* kRunKey = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
constexpr std::string_view kOneDriveStorePage = "ms-windows-store://pdp/?productid=9WZDNCRFJ1P3";

constexpr std::chrono::seconds kPackageTimeout{30};
constexpr std::chrono::seconds kPatternTimeout{120};
constexpr std::chrono::seconds kXboxPackageTimeout{15};
constexpr std::chrono::seconds kStoreInstallTimeout{120};
constexpr std::chrono::seconds kOneDriveTimeout{60};

std::string removal_script(std::string_view app) {
  return fmt::format(
      R"(Get-AppxPackage -Name "{}" | Remove-AppxPackage -ErrorAction SilentlyContinue)", app);
}

std::string provisioned_removal_script(std::string_view app) {
  return fmt::format(
      R"(Get-AppxProvisionedPackage -Online | Where-Object {{$_.DisplayName -eq "{}"}} | )"
      R"(Remove-AppxProvisionedPackage -Online -ErrorAction SilentlyContinue)",
      app);
}

std::string pattern_script() {
  std::vector<std::string> quoted;
  for (const auto pattern : kPatterns) quoted.push_back(fmt::format("\"{}\"", pattern));
  return fmt::format(
      "$patterns = @({}); foreach ($p in $patterns) {{ Get-AppxPackage | Where-Object "
      "{{$_.Name -like $p}} | Remove-AppxPackage -ErrorAction SilentlyContinue }}",
      fmt::join(quoted, ", "));
}

std::string reregister_script(std::string_view app) {
  return fmt::format(
      R"($pkg = Get-AppxPackage -AllUsers -Name "{}" | Select-Object -First 1; if ($pkg) {{ )"
      R"(Add-AppxPackage -Register "$($pkg.InstallLocation)\AppxManifest.xml" )"
      R"(-DisableDevelopmentMode -ErrorAction Stop; exit 0 }} else {{ exit 1 }})",
      app);
}

// The first `count` characters of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < count; ++chars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(text.substr(0, end));
}

std::string error_excerpt(const std::string& err, std::size_t count, const char* none) {
  return err.empty() ? std::string(none) : first_chars(err, count);
}

}  // namespace

// Store apps.

bool Torvane::_is_bloatware_removed() {
  const auto packages = windows_.registry().subkeys(HKCU, kPackageRepository);
  if (packages.status == RegStatus::not_found) return true;
  if (!packages.ok()) return false;
  int counted = 0;
  for (const auto& name : packages.value) {
    const bool marked = std::ranges::any_of(kMarkers, [&name](std::string_view marker) {
      return name.find(marker) != std::string::npos;
    });
    if (marked && ++counted == 2) break;
  }
  return counted == 0;
}

bool Torvane::_remove_bloatware() {
  int removed = 0;
  for (const auto app : kRemovalList) {
    const auto outcome = _run_hidden(powershell_command(removal_script(app)), kPackageTimeout);
    if (outcome && outcome.output->exit_code == 0) ++removed;
    (void)_run_hidden(powershell_command(provisioned_removal_script(app)), kPackageTimeout);
  }
  const auto patterns = _run_hidden(powershell_command(pattern_script()), kPatternTimeout);
  if (patterns) {
    logger()->info("Wildcard bloatware pass completed ({} patterns)", kPatterns.size());
  } else {
    logger()->warn("Wildcard bloatware pass failed: {}", run_failure_text(patterns));
  }
  logger()->info("Removed {} bloatware apps (exact match)", removed);
  return true;
}

std::optional<std::string> Torvane::_winget_path() {
  const auto local = windows_.system().known_folder(platform::KnownFolder::local_app_data);
  if (!local) return std::nullopt;
  return *local + R"(\Microsoft\WindowsApps\winget.exe)";
}

platform::RunOutcome Torvane::_run_winget(const std::vector<std::string>& args,
                                          std::chrono::milliseconds timeout) {
  const auto winget = _winget_path();
  if (!winget) return {std::nullopt, RunError::not_found, "no local application data folder"};
  std::vector<std::string> command{*winget};
  command.insert(command.end(), args.begin(), args.end());
  return _run_hidden(command, timeout);
}

bool Torvane::_restore_store_app(std::string_view app_name, std::string_view store_id) {
  const std::string app(app_name);
  const auto registered = _run_hidden(powershell_command(reregister_script(app)), kPackageTimeout);
  if (registered && registered.output->exit_code == 0) {
    logger()->info("✓ Restored {} via AllUsers re-registration", app);
    return true;
  }
  if (registered.error == RunError::timed_out) {
    logger()->warn("AllUsers re-register timed out for {}", app);
  }
  const auto install =
      _run_winget({"install", std::string(store_id), "--source", "msstore", "--silent",
                   "--accept-source-agreements", "--accept-package-agreements"},
                  kStoreInstallTimeout);
  if (install && install.output->exit_code == 0) {
    logger()->info("✓ Restored {} via winget msstore", app);
    return true;
  }
  switch (install.error) {
    case RunError::none:
      logger()->warn("Winget msstore failed for {}: {}", app,
                     error_excerpt(install.output->err, 100, "unknown"));
      break;
    case RunError::timed_out:
      // The runner ends winget at the time-out, so the install did not finish.
      logger()->warn("Winget install for {} timed out and was ended", app);
      break;
    case RunError::not_found:
      logger()->warn("Winget not available, skipping winget method");
      break;
    case RunError::start_failed:
      logger()->error("Failed to restore {}: {}", app, run_failure_text(install));
      break;
  }
  return false;
}

bool Torvane::_restore_bloatware() {
  logger()->info("Starting bloatware restoration...");
  int restored = 0;
  std::vector<std::string> failed;
  for (const auto& [package, store_id] : kRestoreTable) {
    if (_restore_store_app(package, store_id)) {
      ++restored;
    } else {
      failed.emplace_back(package);
    }
  }
  logger()->info(
      "Bloatware restoration completed: {}/{} apps restored automatically, {} could not be "
      "restored",
      restored, kRestoreTable.size(), failed.size());
  if (!failed.empty()) {
    logger()->warn("Apps that could not be restored: {}", fmt::join(failed, ", "));
  }
  return restored > 0 || failed.empty();
}

// Xbox.

bool Torvane::_disable_xbox_services() {
  int disabled = 0;
  for (const auto service_view : kXboxServices) {
    const std::string service(service_view);
    if (!_run_sc_direct({"stop", service}, TIMEOUT_SHORT)) continue;
    const auto config = _run_sc_direct({"config", service, "start=", "disabled"}, TIMEOUT_SHORT);
    if (!config) continue;
    if (config.output->exit_code == 0) {
      ++disabled;
    } else if (!_is_admin()) {
      _queue_elevated_cmd(fmt::format("sc stop {0} & sc config {0} start= disabled", service));
    }
  }
  for (const auto package : kXboxPackages) {
    (void)_run_hidden(powershell_command(removal_script(package)), kXboxPackageTimeout);
  }
  logger()->info("Disabled {} Xbox services", disabled);
  return true;
}

bool Torvane::_is_xbox_disabled() { return _is_service_disabled("XblAuthManager"); }

bool Torvane::_restore_xbox_services() { return _enable_services_list(kXboxServices, "Xbox"); }

// OneDrive.

std::vector<std::string> Torvane::_onedrive_locations() {
  std::vector<std::string> locations;
  if (const auto local = windows_.system().environment("LOCALAPPDATA")) {
    locations.push_back(*local + R"(\Microsoft\OneDrive\OneDrive.exe)");
  }
  locations.emplace_back(R"(C:\Program Files\Microsoft OneDrive\OneDrive.exe)");
  locations.emplace_back(R"(C:\Program Files (x86)\Microsoft OneDrive\OneDrive.exe)");
  return locations;
}

std::vector<std::string> Torvane::_onedrive_setup_programs() {
  return {R"(C:\Windows\System32\OneDriveSetup.exe)", R"(C:\Windows\SysWOW64\OneDriveSetup.exe)"};
}

bool Torvane::_check_onedrive_disabled() {
  const auto block = windows_.registry().read(HKLM, kOneDrivePolicy, kOneDriveBlock);
  const bool policy_blocked = block.ok() && block.value.as<std::uint32_t>() == 1u;
  const auto locations = _onedrive_locations();
  const bool onedrive_installed = std::ranges::any_of(
      locations, [this](const std::string& path) { return windows_.files().is_file(path); });
  const bool is_disabled = policy_blocked || !onedrive_installed;
  logger()->debug("OneDrive check: policy_blocked={}, installed={}, disabled={}",
                  policy_blocked ? "True" : "False", onedrive_installed ? "True" : "False",
                  is_disabled ? "True" : "False");
  return is_disabled;
}

bool Torvane::_disable_onedrive() {
  const auto kill = _run_hidden({"taskkill", "/F", "/IM", "OneDrive.exe"}, TIMEOUT_SHORT);
  if (!kill) {
    logger()->error("OneDrive disable failed: {}", run_failure_text(kill));
    return false;
  }
  for (const auto& setup : _onedrive_setup_programs()) {
    if (!windows_.files().is_file(setup)) continue;
    if (_run_hidden({setup, "/uninstall"}, kOneDriveTimeout)) break;
  }
  (void)windows_.registry().delete_value(HKCU, kRunKey, "OneDrive");
  (void)_write_registry(HKLM, kOneDrivePolicy, kOneDriveBlock, std::int64_t{1}, RegType::dword);
  logger()->info("OneDrive disabled");
  return true;
}

void Torvane::_remove_onedrive_block() {
  auto& registry = windows_.registry();
  const auto block = registry.read(HKLM, kOneDrivePolicy, kOneDriveBlock);
  if (block.status == RegStatus::not_found) {
    logger()->info("OneDrive policy key not found (already clean)");
    return;
  }
  const auto removed = registry.delete_value(HKLM, kOneDrivePolicy, kOneDriveBlock);
  if (removed == RegStatus::ok) {
    logger()->info("OneDrive Group Policy block removed");
    return;
  }
  logger()->warn("Could not remove OneDrive policy: {}", platform::to_string(removed));
  // Refused for want of rights: the elevated batch removes it at the end of the run.
  if (removed == RegStatus::access_denied) {
    (void)_delete_registry_value(HKLM, kOneDrivePolicy, kOneDriveBlock);
  }
}

bool Torvane::_restore_onedrive() {
  logger()->info("Starting OneDrive restore...");
  _remove_onedrive_block();

  auto& processes = windows_.processes();
  for (const auto& path : _onedrive_locations()) {
    if (!windows_.files().is_file(path)) continue;
    // Outside this program's process tree, so closing the program leaves OneDrive running.
    if (processes.start_detached({path})) {
      logger()->info("OneDrive started from: {}", path);
      return true;
    }
    logger()->warn("Could not start OneDrive from {}: {}", path,
                   "the program could not be started");
  }

  logger()->info("OneDrive not installed, attempting reinstallation...");
  auto setups = _onedrive_setup_programs();
  std::ranges::reverse(setups);
  for (const auto& setup : setups) {
    if (!windows_.files().is_file(setup)) continue;
    logger()->info("Running OneDrive setup from: {}", setup);
    if (processes.start_detached({setup})) {
      logger()->info("OneDrive setup launched successfully");
      return true;
    }
    logger()->warn("Could not run OneDrive setup: {}", "the program could not be started");
  }

  logger()->info("Trying winget install...");
  const auto install = _run_winget(
      {"install", "--id", "Microsoft.OneDrive", "-e", "--silent", "--accept-source-agreements"},
      kOneDriveTimeout);
  if (install && install.output->exit_code == 0) {
    logger()->info("OneDrive installed via winget");
    return true;
  }
  switch (install.error) {
    case RunError::none:
      logger()->warn("Winget returned: {}, stderr: {}", install.output->exit_code,
                     error_excerpt(install.output->err, 200, "none"));
      break;
    case RunError::timed_out:
      // The runner ends winget at the time-out, so the install did not finish.
      logger()->warn("Winget install timed out and was ended");
      break;
    case RunError::not_found:
      logger()->warn("Winget not available");
      break;
    case RunError::start_failed:
      logger()->warn("Winget install failed: {}", run_failure_text(install));
      break;
  }

  logger()->info("Opening Microsoft Store for OneDrive...");
  const auto store =
      _run_hidden({"cmd", "/c", "start", "", std::string(kOneDriveStorePage)}, TIMEOUT_MEDIUM);
  if (store && store.output->exit_code == 0) {
    logger()->info("Microsoft Store opened for OneDrive - user can install manually");
    return true;
  }
  logger()->warn(
      "Could not open Microsoft Store: {}",
      store ? fmt::format("exit code {}", store.output->exit_code) : run_failure_text(store));
  logger()->error(
      "Could not reinstall OneDrive automatically. Please install from Microsoft Store.");
  return false;
}

}  // namespace optimizers

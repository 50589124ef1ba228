#include "platform/sim/fresh/fresh_state.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sim/fresh/fresh_apps.h"
#include "platform/sim/fresh/fresh_network.h"
#include "platform/sim/fresh/fresh_packages.h"
#include "platform/sim/fresh/fresh_system.h"
#include "platform/sim/machine.h"
#include "platform/sim/state/services.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr std::uint32_t kOwnProcess = 0x10;
constexpr std::uint32_t kShareProcess = 0x20;
constexpr std::uint32_t kKernelDriver = 0x1;
constexpr std::uint32_t kRestart = 1;

struct StockService {
  std::string_view name;
  std::string_view display_name;
  std::uint32_t start;
  std::optional<std::uint32_t> delayed_autostart;
  std::uint32_t type;
  std::string_view account;
  bool running;
  bool restarts_on_failure;  // stock recovery: restart after 1 min, twice, reset after a day
};

constexpr std::string_view kLocalSystem = "LocalSystem";
constexpr std::string_view kLocalService = R"(NT AUTHORITY\LocalService)";
constexpr std::string_view kNetworkService = R"(NT AUTHORITY\NetworkService)";

constexpr auto kServices = std::to_array<StockService>({
    {"SysMain", "SysMain", 2, std::nullopt, kShareProcess, kLocalSystem, true, true},
    {"WSearch", "Windows Search", 2, 1, kOwnProcess, kLocalSystem, true, true},
    {"DiagTrack", "Connected User Experiences and Telemetry", 2, std::nullopt, kOwnProcess,
     kLocalSystem, true, true},
    {"dmwappushservice",
     "Device Management Wireless Application Protocol (WAP) Push message Routing Service", 3,
     std::nullopt, kShareProcess, kLocalSystem, false, true},
    {"Spooler", "Print Spooler", 2, std::nullopt, kOwnProcess, kLocalSystem, true, true},
    {"XblAuthManager", "Xbox Live Auth Manager", 3, std::nullopt, kShareProcess, kLocalSystem,
     false, true},
    {"XblGameSave", "Xbox Live Game Save", 3, std::nullopt, kShareProcess, kLocalSystem, false,
     true},
    {"XboxNetApiSvc", "Xbox Live Networking Service", 3, std::nullopt, kShareProcess, kLocalSystem,
     false, true},
    {"XboxGipSvc", "Xbox Accessory Management Service", 3, std::nullopt, kShareProcess,
     kLocalSystem, false, true},
    {"wuauserv", "Windows Update", 3, std::nullopt, kShareProcess, kLocalSystem, true, true},
    {"BITS", "Background Intelligent Transfer Service", 3, std::nullopt, kShareProcess,
     kLocalSystem, false, true},
    {"WerSvc", "Windows Error Reporting Service", 3, std::nullopt, kShareProcess, kLocalSystem,
     false, true},
    {"MapsBroker", "Downloaded Maps Manager", 2, 1, kShareProcess, kNetworkService, false, true},
    {"lfsvc", "Geolocation Service", 3, std::nullopt, kShareProcess, kLocalSystem, false, true},
    {"RemoteRegistry", "Remote Registry", 4, std::nullopt, kShareProcess, kLocalService, false,
     true},
    {"Fax", "Fax", 3, std::nullopt, kOwnProcess, kNetworkService, false, false},
    {"TabletInputService", "Touch Keyboard and Handwriting Panel Service", 3, std::nullopt,
     kShareProcess, kLocalSystem, true, true},
    {"RetailDemo", "Retail Demo Service", 3, std::nullopt, kShareProcess, kLocalSystem, false,
     true},
    {"WMPNetworkSvc", "Windows Media Player Network Sharing Service", 3, std::nullopt, kOwnProcess,
     kNetworkService, false, true},
    {"diagnosticshub.standardcollector.service",
     "Microsoft (R) Diagnostics Hub Standard Collector Service", 3, std::nullopt, kOwnProcess,
     kLocalSystem, false, true},
    {"PcaSvc", "Program Compatibility Assistant Service", 3, std::nullopt, kShareProcess,
     kLocalSystem, true, true},
    {"TrkWks", "Distributed Link Tracking Client", 2, std::nullopt, kShareProcess, kLocalSystem,
     true, true},
    {"SSDPSrv", "SSDP Discovery", 3, std::nullopt, kShareProcess, kLocalService, true, true},
    {"iphlpsvc", "IP Helper", 2, std::nullopt, kShareProcess, kLocalSystem, true, true},
    {"Themes", "Themes", 2, std::nullopt, kShareProcess, kLocalSystem, true, true},
    {"Audiosrv", "Windows Audio", 2, std::nullopt, kOwnProcess, kLocalService, true, true},
    {"Dhcp", "DHCP Client", 2, std::nullopt, kShareProcess, kLocalService, true, true},
    {"Dnscache", "DNS Client", 2, std::nullopt, kShareProcess, kNetworkService, true, true},
    {"EventLog", "Windows Event Log", 2, std::nullopt, kShareProcess, kLocalService, true, true},
    {"Winmgmt", "Windows Management Instrumentation", 2, std::nullopt, kShareProcess, kLocalSystem,
     true, true},
    {"wscsvc", "Security Center", 2, 1, kShareProcess, kLocalService, true, true},
    {"GameInputSvc", "GameInput Service", 3, std::nullopt, kOwnProcess, kLocalSystem, false, true},
    {"SharedAccess", "Internet Connection Sharing (ICS)", 3, std::nullopt, kShareProcess,
     kLocalSystem, false, true},
    {"RemoteAccess", "Routing and Remote Access", 4, std::nullopt, kShareProcess, kLocalSystem,
     false, true},
    {"NetTcpPortSharing", "Net.Tcp Port Sharing Service", 4, std::nullopt, kShareProcess,
     kLocalService, false, true},
    {"wisvc", "Windows Insider Service", 3, std::nullopt, kShareProcess, kLocalSystem, false, true},
    {"SensorDataService", "Sensor Data Service", 3, std::nullopt, kOwnProcess, kLocalSystem, false,
     true},
    {"SensrSvc", "Sensor Monitoring Service", 3, std::nullopt, kShareProcess, kLocalService, false,
     true},
    {"SensorService", "Sensor Service", 3, std::nullopt, kShareProcess, kLocalSystem, false, true},
    {"PhoneSvc", "Phone Service", 3, std::nullopt, kShareProcess, kLocalService, false, true},
    {"icssvc", "Windows Mobile Hotspot Service", 3, std::nullopt, kShareProcess, kLocalSystem,
     false, true},
    {"MessagingService", "MessagingService", 3, std::nullopt, kShareProcess, kLocalSystem, false,
     true},
    {"SEMgrSvc", "Payments and NFC/SE Manager", 3, std::nullopt, kShareProcess, kLocalService,
     false, true},
    {"WbioSrvc", "Windows Biometric Service", 3, std::nullopt, kOwnProcess, kLocalSystem, false,
     true},
    {"DPS", "Diagnostic Policy Service", 2, std::nullopt, kShareProcess, kLocalService, true, true},
    {"WdiServiceHost", "Diagnostic Service Host", 3, std::nullopt, kShareProcess, kLocalService,
     false, true},
    {"WdiSystemHost", "Diagnostic System Host", 3, std::nullopt, kShareProcess, kLocalSystem, false,
     true},
    {"SCardSvr", "Smart Card", 3, std::nullopt, kShareProcess, kLocalService, false, true},
    {"dam", "Desktop Activity Moderator Driver", 1, std::nullopt, kKernelDriver, "", true, false},
});

struct StockKey {
  Hive hive;
  std::string_view path;
};

// Keys every Windows 11 installation has, values aside.
constexpr auto kKeys = std::to_array<StockKey>({
    {Hive::current_user, R"(Control Panel\Desktop\WindowMetrics)"},
    {Hive::current_user, R"(Control Panel\Keyboard)"},
    {Hive::current_user, R"(Control Panel\Mouse)"},
    {Hive::current_user, R"(Software\Microsoft\Avalon.Graphics)"},
    {Hive::current_user, R"(Software\Microsoft\GameBar)"},
    {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)"},
    {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects)"},
    {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Run)"},
    {Hive::current_user, R"(System\GameConfigStore)"},
    {Hive::local_machine,
     R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)"},
    {Hive::local_machine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)"},
    {Hive::local_machine, R"(SOFTWARE\Policies\Microsoft\Windows)"},
    {Hive::local_machine,
     R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)"},
    {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Power)"},
    {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Notifications\Settings)"},
    {Hive::local_machine, R"(SOFTWARE\Microsoft\DirectDraw)"},
});

struct StockValue {
  Hive hive;
  std::string_view path;
  std::string_view name;
  RegValue value;
};

// Values a fresh Windows 11 holds where the desktop and game tweaks look.
const std::vector<StockValue>& stock_values() {
  static const std::vector<StockValue> values = {
      {Hive::current_user, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::sz("400")},
      {Hive::current_user, R"(Control Panel\Desktop)", "FontSmoothing", RegValue::sz("2")},
      {Hive::current_user, R"(Control Panel\Desktop)", "FontSmoothingType", RegValue::dword(2)},
      {Hive::current_user, R"(Control Panel\Desktop)", "UserPreferencesMask",
       RegValue::binary({0x9E, 0x3E, 0x07, 0x80, 0x12, 0x00, 0x00, 0x00})},
      {Hive::current_user, R"(Control Panel\Desktop\WindowMetrics)", "MinAnimate",
       RegValue::sz("1")},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)",
       "EnableTransparency", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\GameDVR)",
       "AppCaptureEnabled", RegValue::dword(1)},
      {Hive::current_user, R"(System\GameConfigStore)", "GameDVR_Enabled", RegValue::dword(1)},
      {Hive::current_user, R"(System\GameConfigStore)", "GameDVR_FSEBehaviorMode",
       RegValue::dword(0)},
      {Hive::local_machine,
       R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)",
       "GPU Priority", RegValue::dword(8)},
      {Hive::local_machine,
       R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)",
       "Priority", RegValue::dword(2)},
      {Hive::local_machine,
       R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)",
       "Scheduling Category", RegValue::sz("Medium")},
      {Hive::local_machine,
       R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)",
       "SFIO Priority", RegValue::sz("Normal")},
      {Hive::local_machine,
       R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)",
       "NetworkThrottlingIndex", RegValue::dword(10)},
      {Hive::local_machine,
       R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)",
       "SystemResponsiveness", RegValue::dword(20)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)",
       "ShowCopilotButton", RegValue::dword(1)},
      // Where the power, memory, service, disk, privacy and system tweaks look.
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)",
       "DisablePagingExecutive", RegValue::dword(0)},
      {Hive::local_machine,
       R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)",
       "EnablePrefetcher", RegValue::dword(3)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Power)", "HibernateEnabled",
       RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Power)", "HibernateEnabledDefault",
       RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Session Manager\Power)",
       "HiberbootEnabled", RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\PriorityControl)",
       "Win32PrioritySeparation", RegValue::dword(2)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control)", "SvcHostSplitThresholdInKB",
       RegValue::dword(0x380000)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control)", "WaitToKillServiceTimeout",
       RegValue::sz("5000")},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\FileSystem)",
       "NtfsDisable8dot3NameCreation", RegValue::dword(2)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\FileSystem)",
       "NtfsDisableLastAccessUpdate", RegValue::dword(0x80000002)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\FileSystem)",
       "DisableDeleteNotification", RegValue::dword(0)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\FileSystem)",
       "NtfsEncryptPagingFile", RegValue::dword(0)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\GraphicsDrivers)", "HwSchMode",
       RegValue::dword(2)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Terminal Server)",
       "fDenyTSConnections", RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Remote Assistance)",
       "fAllowToGetHelp", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\AdvertisingInfo)",
       "Enabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)",
       "Start_TrackProgs", RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\DiagTrack-Listener)",
       "Start", RegValue::dword(1)},
      {Hive::local_machine,
       R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\AutoLogger-Diagtrack-Listener)", "Start",
       RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\SQMLogger)", "Start",
       RegValue::dword(0)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\DiagLog)", "Start",
       RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\WiFiSession)",
       "Start", RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\ReadyBoot)", "Start",
       RegValue::dword(1)},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\NtfsLog)", "Start",
       RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "ContentDeliveryAllowed", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "OemPreInstalledAppsEnabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "PreInstalledAppsEnabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "PreInstalledAppsEverEnabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "SilentInstalledAppsEnabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "SubscribedContent-338387Enabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "SubscribedContent-338388Enabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "SubscribedContent-338389Enabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "SubscribedContent-353694Enabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "SubscribedContent-353696Enabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "SystemPaneSuggestionsEnabled", RegValue::dword(1)},
      {Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)",
       "RotatingLockScreenOverlayEnabled", RegValue::dword(1)},
  };
  return values;
}

void add_service(Machine& machine, const StockService& service) {
  auto& registry = machine.raw_registry();
  const std::string key = service_key(service.name);
  const auto set = [&](std::string_view name, const RegValue& value) {
    (void)registry.write(Hive::local_machine, key, name, value);
  };
  set("DisplayName", RegValue::sz(std::string(service.display_name)));
  set("Start", RegValue::dword(service.start));
  if (service.delayed_autostart)
    set("DelayedAutostart", RegValue::dword(*service.delayed_autostart));
  set("Type", RegValue::dword(service.type));
  set("ErrorControl", RegValue::dword(1));
  set("ObjectName", RegValue::sz(std::string(service.account)));
  if (service.restarts_on_failure) {
    const std::vector<FailureAction> actions = {{kRestart, 60000}, {kRestart, 60000}, {0, 0}};
    set("FailureActions", RegValue::binary(failure_actions_value(86400, actions)));
  }
  machine.set_service_running(service.name, service.running);
}

}  // namespace

void apply_fresh_state(Machine& machine) {
  machine.set_version(kWindows11_23H2);
  for (const auto& key : kKeys) (void)machine.raw_registry().create_key(key.hive, key.path);
  for (const auto& service : kServices) add_service(machine, service);
  for (const auto& v : stock_values()) {
    (void)machine.raw_registry().write(v.hive, v.path, v.name, v.value);
  }
  (void)machine.raw_registry().write(
      Hive::local_machine, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore)",
      "RPSessionInterval", RegValue::dword(1));
  machine.set_system_restore_enabled(true);
  apply_fresh_apps(machine);
  apply_fresh_network(machine);
  apply_fresh_packages(machine);
  apply_fresh_system(machine);
}

}  // namespace sim

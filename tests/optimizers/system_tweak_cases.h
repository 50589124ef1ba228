#pragma once

#include <optional>
#include <string>
#include <vector>

#include "optimizers/gaming_tweak_cases.h"
#include "platform/registry.h"

namespace test_support {

// What a case needs before its fresh probe.
enum class Before {
  nothing,
  high_performance_active,
};

struct SystemTweakCase {
  std::string key;
  bool stock_in_force;  // on a fresh Windows 11
  std::vector<Kept> after_restore;
  // What a standard user's apply queues: the command lines in order, and the machine values
  // its registry writes queue, by value name in order.
  std::vector<std::string> queued_cmds;
  std::vector<std::string> queued_writes;
  // "HKLM\key\value" or "HKCU\key\value" that a standard user's run with an accepted prompt
  // leaves apart from the administrator's run.
  std::vector<std::string> user_unreached;
  bool registry_only = false;  // runs against the real registry under Wine too
  Before before = Before::nothing;
};

namespace system_cases {

inline constexpr const char* kServices = R"(SYSTEM\CurrentControlSet\Services\)";
inline constexpr const char* kPlans =
    R"(SYSTEM\CurrentControlSet\Control\Power\User\PowerSchemes\)";
inline constexpr const char* kHighPerformance = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr const char* kTasks =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Schedule\TaskCache\Tree)";
inline constexpr const char* kMemory =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";
inline constexpr const char* kPrefetch =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
inline constexpr const char* kSearchPolicy =
    R"(SOFTWARE\Policies\Microsoft\Windows\Windows Search)";
inline constexpr const char* kControl = R"(SYSTEM\CurrentControlSet\Control)";
inline constexpr const char* kFileSystem = R"(SYSTEM\CurrentControlSet\Control\FileSystem)";
inline constexpr const char* kDesktop = R"(Control Panel\Desktop)";
inline constexpr const char* kContent =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)";
inline constexpr const char* kMarkers = R"(SOFTWARE\Torvane)";
inline constexpr const char* kAutologgers = R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\)";

inline Kept hklm(std::string path, std::string name, std::optional<RegValue> value) {
  return {Hive::local_machine, std::move(path), std::move(name), std::move(value)};
}
inline Kept hkcu(std::string path, std::string name, std::optional<RegValue> value) {
  return {Hive::current_user, std::move(path), std::move(name), std::move(value)};
}
inline Kept start_of(const std::string& service, std::uint32_t start) {
  return hklm(kServices + service, "Start", RegValue::dword(start));
}
inline std::vector<Kept> automatic(const std::vector<std::string>& services) {
  std::vector<Kept> kept;
  for (const auto& s : services) kept.push_back(start_of(s, 2));
  return kept;
}
inline Kept high_performance_ac(const std::string& subgroup, const std::string& setting,
                                std::uint32_t value) {
  return hklm(std::string(kPlans) + kHighPerformance + "\\" + subgroup + "\\" + setting,
              "ACSettingIndex", RegValue::dword(value));
}
// The lines of a service list that a standard user queues.
inline std::vector<std::string> stop_and_disable(const std::vector<std::string>& services) {
  std::vector<std::string> lines;
  for (const auto& s : services)
    lines.push_back("sc stop " + s + " & sc config " + s + " start= disabled");
  return lines;
}
// The lines of a persistent service disable that a standard user queues.
inline std::vector<std::string> persistent_disable(const std::string& service) {
  return {"sc failure " + service + R"( reset= 0 actions= ""/0/""/0/""/0)",
          "sc config " + service + " start= disabled", "sc stop " + service};
}
template <class T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline const std::vector<std::string> kTelemetryGroup = {"DiagTrack", "dmwappushservice", "WerSvc",
                                                         "wisvc"};
inline const std::vector<std::string> kLocationGroup = {"lfsvc", "SensorDataService", "SensrSvc",
                                                        "SensorService"};
inline const std::vector<std::string> kPhoneGroup = {"PhoneSvc", "icssvc", "MessagingService",
                                                     "SEMgrSvc"};
inline const std::vector<std::string> kMiscGroup = {"RetailDemo", "MapsBroker", "WbioSrvc"};
inline const std::vector<std::string> kNetworkGroup = {
    "SharedAccess", "RemoteAccess", "NetTcpPortSharing", "WMPNetworkSvc", "TrkWks"};
inline const std::vector<std::string> kDiagnosticGroup = {
    "WerSvc", "DPS", "WdiServiceHost", "WdiSystemHost", "PcaSvc", "SCardSvr", "dam"};
inline const std::vector<std::string> kAutologgerNames = {"DiagTrack-Listener",
                                                          "AutoLogger-Diagtrack-Listener",
                                                          "SQMLogger",
                                                          "DiagLog",
                                                          "WiFiSession",
                                                          "ReadyBoot",
                                                          "NtfsLog"};

inline const std::vector<std::string> kTelemetryTasks = {
    R"(\Microsoft\Windows\Application Experience\Microsoft Compatibility Appraiser)",
    R"(\Microsoft\Windows\Application Experience\ProgramDataUpdater)",
    R"(\Microsoft\Windows\Application Experience\AitAgent)",
    R"(\Microsoft\Windows\Customer Experience Improvement Program\Consolidator)",
    R"(\Microsoft\Windows\Customer Experience Improvement Program\KernelCeipTask)",
    R"(\Microsoft\Windows\Customer Experience Improvement Program\UsbCeip)",
    R"(\Microsoft\Windows\Autochk\Proxy)",
    R"(\Microsoft\Windows\DiskDiagnostic\Microsoft-Windows-DiskDiagnosticDataCollector)",
    R"(\Microsoft\Windows\DiskFootprint\Diagnostics)",
    R"(\Microsoft\Windows\Power Efficiency Diagnostics\AnalyzeSystem)",
    R"(\Microsoft\Windows\Feedback\Siuf\DmClient)",
    R"(\Microsoft\Windows\Feedback\Siuf\DmClientOnScenarioDownload)",
    R"(\Microsoft\Windows\Windows Error Reporting\QueueReporting)",
    R"(\Microsoft\Windows\Maintenance\WinSAT)",
    R"(\Microsoft\Windows\Maps\MapsUpdateTask)",
    R"(\Microsoft\Windows\Maps\MapsToastTask)",
    R"(\Microsoft\Windows\NetTrace\GatherNetworkInfo)",
    R"(\Microsoft\Windows\PI\Sqm-Tasks)",
    R"(\Microsoft\Windows\Diagnosis\Scheduled)",
};

inline std::vector<std::string> task_lines(const char* change) {
  std::vector<std::string> lines;
  for (const auto& t : kTelemetryTasks)
    lines.push_back("schtasks /Change /TN \"" + t + "\" " + change);
  return lines;
}

inline Kept task_enabled(const std::string& path, std::uint32_t enabled) {
  return hklm(kTasks + path, "Enabled", RegValue::dword(enabled));
}

}  // namespace system_cases

// Every power, memory, service, disk, privacy and Full Optimize system tweak.
inline const std::vector<SystemTweakCase>& system_tweak_cases() {
  using namespace system_cases;
  static const std::vector<SystemTweakCase> table = [] {
    const std::string video =
        "7516b95f-f776-4464-8c53-06167f40cc99\\3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e";
    const std::string processor = "54533251-82be-4824-96c1-47b60b740d00";
    std::vector<Kept> content_restored;
    for (const char* name : {"ContentDeliveryAllowed", "SubscribedContent-338387Enabled",
                             "RotatingLockScreenOverlayEnabled"}) {
      content_restored.push_back(hkcu(kContent, name, RegValue::dword(1)));
    }
    content_restored.push_back(hkcu(R"(SOFTWARE\Policies\Microsoft\Windows\Explorer)",
                                    "DisableSearchBoxSuggestions", std::nullopt));
    content_restored.push_back(hklm(kSearchPolicy, "ConnectedSearchUseWeb", std::nullopt));
    content_restored.push_back(hklm(kSearchPolicy, "DisableWebSearch", std::nullopt));
    content_restored.push_back(hklm(R"(SOFTWARE\Policies\Microsoft\Windows\CloudContent)",
                                    "DisableWindowsSpotlightFeatures", std::nullopt));
    std::vector<Kept> autologgers_restored;
    for (const auto& name : kAutologgerNames) {
      autologgers_restored.push_back(hklm(kAutologgers + name, "Start", RegValue::dword(1)));
    }
    autologgers_restored.push_back(hkcu(kMarkers, "AutologgersDisabled", RegValue::dword(0)));
    std::vector<std::string> autologger_writes(kAutologgerNames.size(), "Start");
    std::vector<std::string> demand_lines;
    for (const char* s : {"TabletInputService", "WMPNetworkSvc", "Fax", "WbioSrvc", "lfsvc",
                          "MapsBroker", "PhoneSvc"}) {
      demand_lines.push_back(std::string("sc config ") + s + " start= demand");
    }

    return std::vector<SystemTweakCase>{
        // Power and memory.
        {"quick_power",
         false,
         {hklm(std::string(kPlans) + kHighPerformance + "\\" + video, "ACSettingIndex",
               RegValue::dword(0)),
          hklm(std::string(kPlans) + kHighPerformance +
                   R"(\238c9fa8-0aad-41ed-83f4-97be242c8f20\29f6c1db-86da-48c5-9fdb-f2b67b1f44da)",
               "ACSettingIndex", RegValue::dword(0)),
          hklm(R"(SYSTEM\CurrentControlSet\Control\Power\User\PowerSchemes)", "ActivePowerScheme",
               RegValue::sz("381b4222-f694-41f0-9685-ff5bb260df2e"))}},
        {"power_advanced",
         true,
         {high_performance_ac("501a4d13-42af-4429-9fd1-a8218c268e20",
                              "ee12f906-d277-404b-b6da-e5fa1a576df5", 2),
          high_performance_ac(processor, "bc5038f7-23e0-4960-96da-33abaf5935ec", 100),
          high_performance_ac(processor, "893dee8e-2bef-41e0-89c6-b55d0929964c", 2),
          high_performance_ac(processor, "12a0ab44-fe28-4fa9-b3bd-4b64f44960a6", 5)},
         {},
         {},
         {},
         false,
         Before::high_performance_active},
        {"power_usb",
         false,
         {high_performance_ac("2a737441-1930-4402-8d77-b2bebba308a3",
                              "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", 1)}},
        {"memory_compression",
         false,
         {hklm(kMemory, "DisablePageCombining", RegValue::dword(0)),
          hklm(R"(SYSTEM\CurrentControlSet\Services\SysMain\Parameters)", "MemoryCompression",
               RegValue::dword(1))},
         {},
         {"DisablePageCombining"},
         {R"(HKLM\SYSTEM\CurrentControlSet\Services\SysMain\Parameters\MemoryCompression)"}},
        {"quick_prefetch",
         false,
         {hklm(kPrefetch, "EnablePrefetcher", RegValue::dword(3)),
          hklm(kPrefetch, "EnableSuperfetch", RegValue::dword(3)), start_of("SysMain", 2)},
         persistent_disable("SysMain"),
         {"Start", "DelayedAutostart", "EnablePrefetcher", "EnableSuperfetch"}},
        // Services, disk and privacy.
        {"services_unnecessary",
         false,
         joined(automatic({"SysMain", "TabletInputService", "WMPNetworkSvc"}),
                std::vector<Kept>{start_of("Fax", 3), start_of("WbioSrvc", 3), start_of("lfsvc", 3),
                                  start_of("MapsBroker", 3), start_of("PhoneSvc", 3),
                                  hklm(kPrefetch, "EnableSuperfetch", RegValue::dword(0))}),
         joined(persistent_disable("SysMain"), demand_lines),
         {"Start", "DelayedAutostart", "EnableSuperfetch"}},
        {"services_search_indexing",
         false,
         {start_of("WSearch", 2),
          hklm(kServices + std::string("WSearch"), "DelayedAutostart", RegValue::dword(1)),
          hklm(kSearchPolicy, "AllowCortana", RegValue::dword(0)),
          hklm(kSearchPolicy, "AllowSearchToUseLocation", RegValue::dword(0)),
          hklm(kSearchPolicy, "AllowCloudSearch", RegValue::dword(0)),
          hklm(kSearchPolicy, "DisableWebSearch", std::nullopt)},
         persistent_disable("WSearch"),
         {"Start", "DelayedAutostart", "AllowCortana", "AllowSearchToUseLocation",
          "AllowCloudSearch", "DisableWebSearch"}},
        {"disk_ssd",
         false,
         {hklm(kFileSystem, "DisableDeleteNotification", RegValue::dword(0)),
          hklm(kFileSystem, "NtfsDisableLastAccessUpdate", RegValue::dword(0))},
         {"fsutil behavior set DisableDeleteNotify 0", "fsutil behavior set DisableLastAccess 1"}},
        {"disk_hibernation",
         false,
         {hklm(R"(SYSTEM\CurrentControlSet\Control\Power)", "HibernateEnabled", RegValue::dword(1)),
          hklm(R"(SYSTEM\CurrentControlSet\Control\Session Manager\Power)", "HiberbootEnabled",
               RegValue::dword(0))},
         {"powercfg /hibernate off"},
         {"HiberbootEnabled"}},
        {"privacy_cortana",
         false,
         {hklm(kSearchPolicy, "AllowCortana", RegValue::dword(1)),
          hkcu(R"(SOFTWARE\Microsoft\InputPersonalization)", "RestrictImplicitTextCollection",
               RegValue::dword(1)),
          hkcu(R"(SOFTWARE\Microsoft\InputPersonalization)", "RestrictImplicitInkCollection",
               RegValue::dword(1))},
         {},
         {"AllowCortana"},
         {},
         true},
        {"quick_advertising",
         false,
         {hkcu(R"(SOFTWARE\Microsoft\Windows\CurrentVersion\AdvertisingInfo)", "Enabled",
               RegValue::dword(1))},
         {},
         {},
         {},
         true},
        {"quick_feedback",
         false,
         {hkcu(R"(SOFTWARE\Microsoft\Siuf\Rules)", "NumberOfSIUFInPeriod", std::nullopt)},
         {},
         {},
         {},
         true},
        {"quick_notifications",
         false,
         {hkcu(R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Notifications\Settings)",
               "NOC_GLOBAL_SETTING_ALLOW_TOASTS_ABOVE_LOCK", RegValue::dword(1))},
         {},
         {},
         {},
         true},
        // Full Optimize system tweaks.
        {"system_priority_boost",
         false,
         {hklm(R"(SYSTEM\CurrentControlSet\Control\PriorityControl)", "Win32PrioritySeparation",
               RegValue::dword(2)),
          hklm(kMemory, "DisablePagingExecutive", RegValue::dword(0)),
          hklm(R"(SYSTEM\CurrentControlSet\Control\Power\PowerThrottling)", "PowerThrottlingOff",
               std::nullopt),
          hklm(R"(SOFTWARE\Microsoft\DirectDraw)", "EmulationOnly", std::nullopt),
          hklm(R"(SOFTWARE\Microsoft\DirectDraw)", "NoHAL", std::nullopt)},
         {},
         {"Win32PrioritySeparation", "DisablePagingExecutive", "PowerThrottlingOff",
          "EmulationOnly", "NoHAL"},
         {},
         true},
        {"system_scheduled_tasks",
         false,
         {task_enabled(R"(\Microsoft\Windows\Customer Experience Improvement Program\Consolidator)",
                       1),
          task_enabled(R"(\Microsoft\Windows\PI\Sqm-Tasks)", 0)},
         task_lines("/Disable")},
        {"system_autologgers", false, autologgers_restored, {}, autologger_writes, {}, true},
        {"services_diagnostic", true, automatic(kDiagnosticGroup),
         stop_and_disable(kDiagnosticGroup)},
        {"system_shutdown_speed",
         false,
         {hkcu(kDesktop, "WaitToKillAppTimeout", RegValue::sz("20000")),
          hkcu(kDesktop, "MenuShowDelay", RegValue::sz("400")),
          hkcu(kDesktop, "AutoEndTasks", RegValue::sz("0")),
          hkcu(kDesktop, "LowLevelHooksTimeout", std::nullopt),
          hklm(kControl, "WaitToKillServiceTimeout", RegValue::sz("12000"))},
         {},
         {"WaitToKillServiceTimeout"},
         {},
         true},
        {"disk_ntfs_advanced",
         false,
         {hklm(kFileSystem, "NtfsDisable8dot3NameCreation", RegValue::dword(0)),
          hklm(kFileSystem, "NtfsEncryptPagingFile", RegValue::dword(1))},
         {"fsutil behavior set disable8dot3 1", "fsutil behavior set encryptpagingfile 0"},
         {"NtfsDisable8dot3NameCreation"}},
        {"system_bcd_tweaks",
         false,
         {hklm(R"(BCD00000000\Objects\{current})", "disabledynamictick", RegValue::sz("No")),
          hklm(R"(BCD00000000\Objects\{current})", "useplatformclock", std::nullopt),
          hklm(R"(BCD00000000\Objects\{current})", "tscsyncpolicy", std::nullopt),
          hkcu(kMarkers, "BcdTweaksApplied", RegValue::dword(0))},
         {"bcdedit /set disabledynamictick yes", "bcdedit /set useplatformclock no",
          "bcdedit /set tscsyncpolicy enhanced"}},
        {"privacy_content_delivery",
         false,
         content_restored,
         {},
         {"ConnectedSearchUseWeb", "DisableWebSearch", "DisableWindowsSpotlightFeatures"},
         {R"(HKCU\SOFTWARE\Policies\Microsoft\Windows\Explorer\DisableSearchBoxSuggestions)"},
         true},
        {"gpu_tdr",
         false,
         {hklm(R"(System\CurrentControlSet\Control\GraphicsDrivers)", "TdrDelay", std::nullopt),
          hklm(R"(System\CurrentControlSet\Control\GraphicsDrivers)", "TdrDdiDelay", std::nullopt)},
         {},
         {"TdrDelay", "TdrDdiDelay"},
         {},
         true},
        {"memory_svchost_split",
         false,
         {hklm(kControl, "SvcHostSplitThresholdInKB", RegValue::dword(3670016))},
         {},
         {"SvcHostSplitThresholdInKB"},
         {},
         true},
        // Service groups of the Full Optimize page.
        {"services_telemetry",
         false,
         joined(automatic(kTelemetryGroup),
                std::vector<Kept>{
                    hkcu(R"(Software\Microsoft\Windows\CurrentVersion\Privacy)",
                         "TailoredExperiencesWithDiagnosticDataEnabled", std::nullopt),
                    hkcu(R"(Software\Microsoft\InputPersonalization)",
                         "RestrictImplicitInkCollection", std::nullopt),
                    hkcu(R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)",
                         "Start_TrackProgs", RegValue::dword(1)),
                    hklm(R"(SOFTWARE\Policies\Microsoft\Windows\System)", "PublishUserActivities",
                         std::nullopt)}),
         stop_and_disable(kTelemetryGroup),
         {"PublishUserActivities"}},
        {"services_location_sensors", true, automatic(kLocationGroup),
         stop_and_disable(kLocationGroup)},
        {"services_phone_mobile", true, automatic(kPhoneGroup), stop_and_disable(kPhoneGroup)},
        {"services_misc", false, automatic(kMiscGroup), stop_and_disable(kMiscGroup)},
        // Debloat services.
        {"disable_search",
         false,
         {start_of("WSearch", 2)},
         {"sc stop WSearch & sc config WSearch start= disabled"}},
        {"disable_remote_services",
         false,
         {hklm(R"(System\CurrentControlSet\Control\Terminal Server)", "fDenyTSConnections",
               RegValue::dword(1)),
          hklm(R"(System\CurrentControlSet\Control\Remote Assistance)", "fAllowToGetHelp",
               RegValue::dword(1)),
          start_of("RemoteRegistry", 3)},
         {"sc stop RemoteRegistry & sc config RemoteRegistry start= disabled"},
         {"fDenyTSConnections", "fAllowToGetHelp"}},
        {"disable_network_services", true, automatic(kNetworkGroup),
         stop_and_disable(kNetworkGroup)},
        {"services_print_spooler",
         false,
         {start_of("Spooler", 2)},
         {"sc stop Spooler & sc config Spooler start= disabled"}},
    };
  }();
  return table;
}

}  // namespace test_support

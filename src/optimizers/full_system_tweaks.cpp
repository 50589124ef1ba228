// Scheduling priority, telemetry tasks, autologgers, diagnostic services, shutdown time-outs,
// NTFS, boot timer settings, content delivery, GPU time-outs and the service-host grouping.
#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "optimizers/optimizer.h"
#include "optimizers/registry_tweak.h"
#include "optimizers/tool_output.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

using platform::RegType;

constexpr const char* kMarkerKey = R"(SOFTWARE\Torvane)";
constexpr const char* kPriorityControl = R"(SYSTEM\CurrentControlSet\Control\PriorityControl)";
constexpr const char* kMemoryManagement =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";
constexpr const char* kPowerThrottling =
    R"(SYSTEM\CurrentControlSet\Control\Power\PowerThrottling)";
constexpr const char* kDirectDraw = R"(SOFTWARE\Microsoft\DirectDraw)";
constexpr const char* kDesktop = R"(Control Panel\Desktop)";
constexpr const char* kControl = R"(SYSTEM\CurrentControlSet\Control)";
constexpr const char* kFileSystem = R"(SYSTEM\CurrentControlSet\Control\FileSystem)";
constexpr const char* kContentDelivery =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)";
constexpr const char* kGraphicsDrivers = R"(System\CurrentControlSet\Control\GraphicsDrivers)";
constexpr const char* kAutologgerKey = R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\)";

constexpr double kBytesPerGiB = 1073741824.0;
// SvcHostSplitThresholdInKB of a stock Windows: 0x380000 KiB, 3.5 GiB.
constexpr std::uint32_t kSvcHostSplitDefault = 3670016;
constexpr std::uint64_t kSvcHostSplitUnknownMemory = 16777216;

constexpr const char* kConsolidatorTask =
    R"(\Microsoft\Windows\Customer Experience Improvement Program\Consolidator)";

// Every task the applier disables, with whether the restorer enables it again.
struct TelemetryTask {
  const char* path;
  bool restored;
};

constexpr auto kTelemetryTasks = std::to_array<TelemetryTask>({
    {R"(\Microsoft\Windows\Application Experience\Microsoft Compatibility Appraiser)", true},
    {R"(\Microsoft\Windows\Application Experience\ProgramDataUpdater)", true},
    {R"(\Microsoft\Windows\Application Experience\AitAgent)", false},
    {kConsolidatorTask, true},
    {R"(\Microsoft\Windows\Customer Experience Improvement Program\KernelCeipTask)", true},
    {R"(\Microsoft\Windows\Customer Experience Improvement Program\UsbCeip)", true},
    {R"(\Microsoft\Windows\Autochk\Proxy)", true},
    {R"(\Microsoft\Windows\DiskDiagnostic\Microsoft-Windows-DiskDiagnosticDataCollector)", true},
    {R"(\Microsoft\Windows\DiskFootprint\Diagnostics)", true},
    {R"(\Microsoft\Windows\Power Efficiency Diagnostics\AnalyzeSystem)", true},
    {R"(\Microsoft\Windows\Feedback\Siuf\DmClient)", true},
    {R"(\Microsoft\Windows\Feedback\Siuf\DmClientOnScenarioDownload)", true},
    {R"(\Microsoft\Windows\Windows Error Reporting\QueueReporting)", true},
    {R"(\Microsoft\Windows\Maintenance\WinSAT)", true},
    {R"(\Microsoft\Windows\Maps\MapsUpdateTask)", true},
    {R"(\Microsoft\Windows\Maps\MapsToastTask)", true},
    {R"(\Microsoft\Windows\NetTrace\GatherNetworkInfo)", true},
    {R"(\Microsoft\Windows\PI\Sqm-Tasks)", false},
    {R"(\Microsoft\Windows\Diagnosis\Scheduled)", true},
});

constexpr auto kAutologgers = std::to_array<const char*>({
    "DiagTrack-Listener",
    "AutoLogger-Diagtrack-Listener",
    "SQMLogger",
    "DiagLog",
    "WiFiSession",
    "ReadyBoot",
    "NtfsLog",
});

const std::vector<std::string_view> kDiagnosticServices = {
    "WerSvc", "DPS", "WdiServiceHost", "WdiSystemHost", "PcaSvc", "SCardSvr", "dam"};

constexpr auto kBcdApply = std::to_array<const char*>({
    "bcdedit /set disabledynamictick yes",
    "bcdedit /set useplatformclock no",
    "bcdedit /set tscsyncpolicy enhanced",
});
constexpr auto kBcdRestore = std::to_array<const char*>({
    "bcdedit /set disabledynamictick no",
    "bcdedit /deletevalue useplatformclock",
    "bcdedit /deletevalue tscsyncpolicy",
});

constexpr auto kContentDeliveryValues = std::to_array<const char*>({
    "ContentDeliveryAllowed",
    "OemPreInstalledAppsEnabled",
    "PreInstalledAppsEnabled",
    "PreInstalledAppsEverEnabled",
    "SilentInstalledAppsEnabled",
    "SubscribedContent-338387Enabled",
    "SubscribedContent-338388Enabled",
    "SubscribedContent-338389Enabled",
    "SubscribedContent-353694Enabled",
    "SubscribedContent-353696Enabled",
    "SystemPaneSuggestionsEnabled",
    "RotatingLockScreenOverlayEnabled",
});

TweakWrite text(Hive hive, const char* path, const char* name, const char* apply,
                const char* restore) {
  return {hive, path, name, RegType::sz, std::string(apply), std::string(restore)};
}
TweakWrite removed_text(Hive hive, const char* path, const char* name, const char* apply) {
  return {hive, path, name, RegType::sz, std::string(apply), {}, OnRestore::remove};
}
TweakWrite removed_dword(Hive hive, const char* path, const char* name, std::int64_t apply) {
  return {hive, path, name, RegType::dword, apply, {}, OnRestore::remove};
}

const auto kShutdownSpeed = std::to_array<TweakWrite>({
    text(HKCU, kDesktop, "WaitToKillAppTimeout", "2000", "20000"),
    text(HKCU, kDesktop, "MenuShowDelay", "0", "400"),
    text(HKCU, kDesktop, "AutoEndTasks", "1", "0"),
    removed_text(HKCU, kDesktop, "LowLevelHooksTimeout", "1000"),
    text(HKLM, kControl, "WaitToKillServiceTimeout", "2000", "12000"),
});

std::vector<TweakWrite> content_delivery_writes() {
  std::vector<TweakWrite> writes;
  for (const char* name : kContentDeliveryValues) {
    writes.push_back(
        {HKCU, kContentDelivery, name, RegType::dword, std::int64_t{0}, std::int64_t{1}});
  }
  writes.push_back(removed_dword(HKCU, R"(SOFTWARE\Policies\Microsoft\Windows\Explorer)",
                                 "DisableSearchBoxSuggestions", 1));
  constexpr const char* kSearchPolicy = R"(SOFTWARE\Policies\Microsoft\Windows\Windows Search)";
  writes.push_back(removed_dword(HKLM, kSearchPolicy, "ConnectedSearchUseWeb", 0));
  writes.push_back(removed_dword(HKLM, kSearchPolicy, "DisableWebSearch", 1));
  writes.push_back(removed_dword(HKLM, R"(SOFTWARE\Policies\Microsoft\Windows\CloudContent)",
                                 "DisableWindowsSpotlightFeatures", 1));
  return writes;
}

const auto kGpuTdr = std::to_array<TweakWrite>({
    removed_dword(HKLM, kGraphicsDrivers, "TdrDelay", 10),
    removed_dword(HKLM, kGraphicsDrivers, "TdrDdiDelay", 10),
});

std::string task_line(const char* path, const char* change) {
  return fmt::format(R"(schtasks /Change /TN "{}" {})", path, change);
}

}  // namespace

// A marker that stands for queued lines lands only once the elevated batch has run them.
void Torvane::_set_marker(const char* name, bool lines_queued) {
  if (lines_queued) {
    _write_registry_after_elevation(HKCU, kMarkerKey, name, std::int64_t{1}, RegType::dword);
  } else {
    _write_registry(HKCU, kMarkerKey, name, std::int64_t{1}, RegType::dword);
  }
}

bool Torvane::_optimize_priority_boost() {
  int applied = 0;
  applied += _write_registry(HKLM, kPriorityControl, "Win32PrioritySeparation", std::int64_t{38},
                             RegType::dword);
  const auto memory = windows_.system().total_physical_memory();
  if (!memory) {
    logger()->error("Priority boost failed: the memory size cannot be read");
    return false;
  }
  const double gib = static_cast<double>(*memory) / kBytesPerGiB;
  if (!version_.is_win10() || gib > 8) {
    applied += _write_registry(HKLM, kMemoryManagement, "DisablePagingExecutive", std::int64_t{1},
                               RegType::dword);
  } else {
    logger()->warn("Skipping DisablePagingExecutive on Win10 with <=8GB RAM");
  }
  applied += _write_registry(HKLM, kPowerThrottling, "PowerThrottlingOff", std::int64_t{1},
                             RegType::dword);
  applied += _write_registry(HKLM, kDirectDraw, "EmulationOnly", std::int64_t{0}, RegType::dword);
  _write_registry(HKLM, kDirectDraw, "NoHAL", std::int64_t{0}, RegType::dword);
  logger()->info("Priority boost optimizations applied: {}", applied);
  return applied > 0;
}

bool Torvane::_restore_priority_boost() {
  _write_registry(HKLM, kPriorityControl, "Win32PrioritySeparation", std::int64_t{2},
                  RegType::dword);
  _write_registry(HKLM, kMemoryManagement, "DisablePagingExecutive", std::int64_t{0},
                  RegType::dword);
  _delete_registry_value(HKLM, kPowerThrottling, "PowerThrottlingOff");
  _delete_registry_value(HKLM, kDirectDraw, "EmulationOnly");
  _delete_registry_value(HKLM, kDirectDraw, "NoHAL");
  logger()->info("Priority boost restored to defaults");
  return true;
}

bool Torvane::_is_priority_boost_optimized() {
  return _read_dword(HKLM, kPriorityControl, "Win32PrioritySeparation", 2) == 38;
}

bool Torvane::_disable_scheduled_tasks() {
  int disabled = 0;
  bool any_failed = false;
  for (const auto& task : kTelemetryTasks) {
    const auto result =
        _run_command({"schtasks", "/Change", "/TN", task.path, "/Disable"}, TIMEOUT_SHORT);
    if (result && result->exit_code == 0) {
      ++disabled;
    } else {
      any_failed = true;
    }
  }
  if (any_failed && !_is_admin()) {
    for (const auto& task : kTelemetryTasks) _queue_elevated_cmd(task_line(task.path, "/Disable"));
  }
  logger()->info("Scheduled tasks disabled: {}/{}", disabled, kTelemetryTasks.size());
  return true;
}

bool Torvane::_restore_scheduled_tasks() {
  for (const auto& task : kTelemetryTasks) {
    if (!task.restored) continue;
    const auto result =
        _run_command({"schtasks", "/Change", "/TN", task.path, "/Enable"}, TIMEOUT_SHORT);
    if (!result || result->exit_code != 0) _queue_elevated_cmd(task_line(task.path, "/Enable"));
  }
  logger()->info("Scheduled tasks restored");
  return true;
}

bool Torvane::_is_scheduled_tasks_disabled() {
  const auto query =
      _run_command({"schtasks", "/Query", "/TN", kConsolidatorTask, "/XML"}, TIMEOUT_SHORT);
  const auto enabled = query && query->exit_code == 0 ? task_xml_enabled(query->out) : std::nullopt;
  if (!enabled) {
    logger()->info("Scheduled task state unreadable: {}", kConsolidatorTask);
    return false;
  }
  return !*enabled;
}

bool Torvane::_disable_autologgers() {
  for (const char* name : kAutologgers) {
    _write_registry(HKLM, std::string(kAutologgerKey) + name, "Start", std::int64_t{0},
                    RegType::dword);
  }
  // Without rights every write above is queued: Windows protects these keys.
  _set_marker("AutologgersDisabled", !_is_admin());
  logger()->info("Autologgers disabled: {} queued for elevation", kAutologgers.size());
  return true;
}

bool Torvane::_restore_autologgers() {
  for (const char* name : kAutologgers) {
    _write_registry(HKLM, std::string(kAutologgerKey) + name, "Start", std::int64_t{1},
                    RegType::dword);
  }
  _write_registry(HKCU, kMarkerKey, "AutologgersDisabled", std::int64_t{0}, RegType::dword);
  logger()->info("Autologgers restored");
  return true;
}

bool Torvane::_is_autologgers_disabled() {
  return _read_dword(HKCU, kMarkerKey, "AutologgersDisabled", 0) == 1;
}

bool Torvane::_disable_diagnostic_services() {
  return _disable_services_list(kDiagnosticServices, "diagnostic");
}
bool Torvane::_restore_diagnostic_services() {
  return _enable_services_list(kDiagnosticServices, "diagnostic");
}
bool Torvane::_is_diagnostic_services_disabled() { return _is_service_disabled("WerSvc"); }

bool Torvane::_optimize_shutdown_speed() {
  write_tweak(*this, kShutdownSpeed, Direction::apply);
  logger()->info("Shutdown speed optimizations applied");
  return true;
}

bool Torvane::_restore_shutdown_speed() {
  write_tweak(*this, kShutdownSpeed, Direction::restore);
  logger()->info("Shutdown speed restored to defaults");
  return true;
}

bool Torvane::_is_shutdown_speed_optimized() {
  return _read_text(HKCU, kDesktop, "MenuShowDelay", "400") == "0";
}

bool Torvane::_set_ntfs_behaviour(bool optimize) {
  std::vector<std::string> lines = {optimize ? "fsutil behavior set disable8dot3 1"
                                             : "fsutil behavior set disable8dot3 0"};
  if (!version_.is_win10()) {
    lines.emplace_back(optimize ? "fsutil behavior set encryptpagingfile 0"
                                : "fsutil behavior set encryptpagingfile 1");
  } else if (optimize) {
    logger()->warn("Skipping encryptpagingfile=0 on Windows 10 (BSOD risk)");
  }
  for (const auto& line : lines) {
    const auto result = _run_command(_command_words(line), TIMEOUT_MEDIUM);
    if (!result || result->exit_code != 0) _queue_elevated_cmd(line);
  }
  return _write_registry(HKLM, kFileSystem, "NtfsDisable8dot3NameCreation",
                         std::int64_t{optimize ? 1 : 0}, RegType::dword);
}

bool Torvane::_optimize_ntfs_advanced() {
  (void)_set_ntfs_behaviour(true);
  logger()->info("NTFS advanced optimizations applied");
  return true;
}

bool Torvane::_restore_ntfs_advanced() {
  (void)_set_ntfs_behaviour(false);
  logger()->info("NTFS settings restored");
  return true;
}

bool Torvane::_is_ntfs_advanced_optimized() {
  return _read_dword(HKLM, kFileSystem, "NtfsDisable8dot3NameCreation", 0) == 1;
}

// Reading or changing the boot configuration needs rights, so without them the lines are
// queued untried. Answers whether they were queued.
bool Torvane::_run_bcd_lines(std::span<const char* const> lines) {
  const bool queue = !_is_admin();
  for (const char* line : lines) {
    if (queue) {
      _queue_elevated_cmd(line);
    } else {
      (void)_run_command(_command_words(line), TIMEOUT_MEDIUM);
    }
  }
  return queue;
}

bool Torvane::_optimize_bcd_tweaks() {
  if (version_.is_win10()) {
    logger()->warn("BCD tweaks blocked on Windows 10 (BSOD risk)");
    return false;
  }
  _set_marker("BcdTweaksApplied", _run_bcd_lines(kBcdApply));
  logger()->info("BCD boot optimizations applied");
  return true;
}

bool Torvane::_restore_bcd_tweaks() {
  (void)_run_bcd_lines(kBcdRestore);
  _write_registry(HKCU, kMarkerKey, "BcdTweaksApplied", std::int64_t{0}, RegType::dword);
  logger()->info("BCD settings restored to defaults");
  return true;
}

bool Torvane::_is_bcd_tweaks_optimized() {
  return _read_dword(HKCU, kMarkerKey, "BcdTweaksApplied", 0) == 1;
}

bool Torvane::_disable_content_delivery() {
  write_tweak(*this, content_delivery_writes(), Direction::apply);
  logger()->info("Content delivery, ads, web search disabled");
  return true;
}

bool Torvane::_restore_content_delivery() {
  write_tweak(*this, content_delivery_writes(), Direction::restore);
  logger()->info("Content delivery and web search restored");
  return true;
}

bool Torvane::_is_content_delivery_disabled() {
  return _read_dword(HKCU, kContentDelivery, "ContentDeliveryAllowed", 1) == 0;
}

bool Torvane::_optimize_gpu_tdr() {
  int applied = 0;
  for (const auto& w : kGpuTdr) applied += _write_registry(w.hive, w.path, w.name, w.apply, w.type);
  logger()->info("GPU TDR timeouts extended ({}/2)", applied);
  return applied > 0;
}

bool Torvane::_restore_gpu_tdr() {
  write_tweak(*this, kGpuTdr, Direction::restore);
  logger()->info("GPU TDR timeouts restored to defaults");
  return true;
}

bool Torvane::_is_gpu_tdr_optimized() {
  return _read_dword(HKLM, kGraphicsDrivers, "TdrDelay", 2) == 10;
}

bool Torvane::_optimize_svchost_split() {
  const auto memory = windows_.system().total_physical_memory();
  const std::uint64_t total_ram_kb =
      std::min<std::uint64_t>(memory ? *memory / 1024 : kSvcHostSplitUnknownMemory,
                              std::numeric_limits<std::uint32_t>::max());
  _write_registry(HKLM, kControl, "SvcHostSplitThresholdInKB",
                  static_cast<std::int64_t>(total_ram_kb), RegType::dword);
  logger()->info("SvcHost split threshold set to {} KB (total RAM)", total_ram_kb);
  return true;
}

bool Torvane::_restore_svchost_split() {
  _write_registry(HKLM, kControl, "SvcHostSplitThresholdInKB", std::int64_t{kSvcHostSplitDefault},
                  RegType::dword);
  logger()->info("SvcHost split threshold restored to default ({})", kSvcHostSplitDefault);
  return true;
}

bool Torvane::_is_svchost_split_optimized() {
  return _read_dword(HKLM, kControl, "SvcHostSplitThresholdInKB", kSvcHostSplitDefault) >
         kSvcHostSplitDefault;
}

}  // namespace optimizers

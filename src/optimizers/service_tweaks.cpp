// Service start-type probes, the service-list helpers, and the service tweaks of the Debloat
// page and the Full Optimize service groups.
#include <array>
#include <string>

#include <fmt/format.h>

#include "optimizers/optimizer.h"
#include "optimizers/registry_tweak.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

using platform::RegType;


// The two Remote values are written by kRemoteWrites and read back by _check_remote_disabled, so
// the paths are shared to keep both on the same keys.
constexpr const char* kTerminalServer = R"(System\CurrentControlSet\Control\Terminal Server)";
constexpr const char* kRemoteAssistance = R"(System\CurrentControlSet\Control\Remote Assistance)";
constexpr const char* kSearchIndexFolder =
    R"(C:\ProgramData\Microsoft\Search\Data\Applications\Windows)";

// Each list serves both the disable and the restore of its group, so a service added here is
// covered in both directions. The matching probe further down reads a single service of the group,
// SharedAccess for this one.
const std::vector<std::string_view> kNetworkSharing = {
    "SharedAccess", "RemoteAccess", "NetTcpPortSharing", "WMPNetworkSvc", "TrkWks"};
const std::vector<std::string_view> kTelemetry = {"DiagTrack", "dmwappushservice", "WerSvc",
                                                  "wisvc"};
const std::vector<std::string_view> kLocationSensors = {"lfsvc", "SensorDataService", "SensrSvc",
                                                        "SensorService"};
const std::vector<std::string_view> kPhoneMobile = {"PhoneSvc", "icssvc", "MessagingService",
                                                    "SEMgrSvc"};
const std::vector<std::string_view> kMisc = {"RetailDemo", "MapsBroker", "WbioSrvc"};

// A value that the restorer sets back to a known number; on_restore keeps its default, write.
TweakWrite dword(Hive hive, const char* path, const char* name, std::int64_t apply,
                 std::int64_t restore) {
  return {hive, path, name, RegType::dword, apply, restore};
}
// A value that the restorer deletes, so Windows falls back to its behaviour for a missing value.
// The empty restore value is not used.
TweakWrite removed(Hive hive, const char* path, const char* name, std::int64_t apply) {
  return {hive, path, name, RegType::dword, apply, {}, OnRestore::remove};
}

// Start_TrackProgs is the one value here that restoring writes back, as 1; the others are deleted.
// The two InputPersonalization values at the top of that key are also set by the Cortana tweak, so
// restoring telemetry removes them for both.
const auto kTelemetryWrites = std::to_array<TweakWrite>({
    removed(HKCU, R"(Software\Microsoft\Windows\CurrentVersion\Privacy)",
            "TailoredExperiencesWithDiagnosticDataEnabled", 0),
    removed(HKCU, R"(Software\Microsoft\Speech_OneCore\Settings\OnlineSpeechPrivacy)",
            "HasAccepted", 0),
    removed(HKCU, R"(Software\Microsoft\Input\TIPC)", "Enabled", 0),
    removed(HKCU, R"(Software\Microsoft\InputPersonalization)", "RestrictImplicitInkCollection", 1),
    removed(HKCU, R"(Software\Microsoft\InputPersonalization)", "RestrictImplicitTextCollection",
            1),
    removed(HKCU, R"(Software\Microsoft\InputPersonalization\TrainedDataStore)", "HarvestContacts",
            0),
    removed(HKCU, R"(Software\Microsoft\Personalization\Settings)", "AcceptedPrivacyPolicy", 0),
    dword(HKCU, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)",
          "Start_TrackProgs", 0, 1),
    removed(HKLM, R"(SOFTWARE\Policies\Microsoft\Windows\System)", "PublishUserActivities", 0),
});

// After a restore fDenyTSConnections stays 1 while fAllowToGetHelp returns to 1, and that second
// value alone makes _check_remote_disabled answer false.
const auto kRemoteWrites = std::to_array<TweakWrite>({
    // Restoring never opens Remote Desktop: denying connections is the Windows default.
    {HKLM, kTerminalServer, "fDenyTSConnections", RegType::dword, 1, {}, OnRestore::leave},
    dword(HKLM, kRemoteAssistance, "fAllowToGetHelp", 0, 1),
});

// For example, Spooler gives SYSTEM\CurrentControlSet\Services\Spooler, the key that holds the
// service's Start value.
std::string service_key(std::string_view service) {
  return fmt::format(R"(SYSTEM\CurrentControlSet\Services\{})", service);
}

}  // namespace

// The outcome tests false when the tool could not be run or timed out. A tool that ran and refused
// still tests true, so callers must look at exit_code separately.
platform::RunOutcome Torvane::_run_direct(const std::vector<std::string>& args,
                                          std::chrono::milliseconds timeout) {
  return windows_.processes().run(args, timeout);
}

platform::RunOutcome Torvane::_run_sc_direct(const std::vector<std::string>& args,
                                             std::chrono::milliseconds timeout) {
  std::vector<std::string> command{"sc"};
  command.insert(command.end(), args.begin(), args.end());
  return _run_direct(command, timeout);
}

// Meant for an outcome that tested false. The platform's own message wins; the fixed texts stand
// in when it is empty.
std::string Torvane::_run_error_text(const platform::RunOutcome& outcome) {
  if (!outcome.message.empty()) return outcome.message;
  switch (outcome.error) {
    case platform::RunError::timed_out:
      return "the command timed out";
    case platform::RunError::not_found:
      return "the program was not found";
    default:
      return "the program could not be started";
  }
}

// Manual start counts as disabled too, which matters because _disable_unnecessary_services sets
// several services to demand start. The fallback 0 matches neither constant, so a service without
// a readable Start value is reported as not disabled.
bool Torvane::_is_service_disabled(std::string_view service_name) {
  const auto start = _read_dword(HKLM, service_key(service_name), "Start", 0);
  return start == SERVICE_MANUAL || start == SERVICE_DISABLED;
}

// For services where manual start must still read as enabled; the Print Spooler probe uses it.
bool Torvane::_is_service_strictly_disabled(std::string_view service_name) {
  return _read_dword(HKLM, service_key(service_name), "Start", 0) == SERVICE_DISABLED;
}

// Tries each service directly and queues for elevation whatever did not work. Queued services are
// counted like finished ones, so the result is false only for an empty list and does not prove
// that a service is already disabled.
bool Torvane::_disable_services_list(const std::vector<std::string_view>& services,
                                     std::string_view category_name) {
  int disabled = 0;
  for (const std::string_view service_view : services) {
    const std::string service(service_view);
    bool done = false;
    // Only whether sc could be run matters here. Its exit code is ignored because stopping a
    // service that is not running also fails, and the start type must still be changed.
    if (_run_direct({"sc", "stop", service}, TIMEOUT_SHORT)) {
      const auto config =
          _run_direct({"sc", "config", service, "start=", "disabled"}, TIMEOUT_SHORT);
      done = config && config.output->exit_code == 0;
    }
    if (!done) {
      // The single & makes the command shell run the config even when the stop fails, matching the
      // direct path.
      _queue_elevated_cmd(fmt::format("sc stop {0} & sc config {0} start= disabled", service));
    }
    ++disabled;
  }
  logger()->info("Disabled {} {} services", disabled, category_name);
  return disabled > 0;
}

// Sets every listed service to automatic start, whatever its start type was before, since no
// earlier state is recorded. As with disabling, queued services count and only an empty list gives
// false.
bool Torvane::_enable_services_list(const std::vector<std::string_view>& services,
                                    std::string_view category_name) {
  int enabled = 0;
  for (const std::string_view service_view : services) {
    const std::string service(service_view);
    // The result of the registry write is not used; the sc config below decides whether elevation
    // is needed.
    _write_registry(HKLM, service_key(service), "Start", std::int64_t{SERVICE_AUTOMATIC},
                    RegType::dword);
    const auto config = _run_command({"sc", "config", service, "start=", "auto"}, TIMEOUT_SHORT);
    // The start is tried only once the start type is accepted, because a disabled service cannot
    // be started. A failed start is ignored, as the service will come up with the next boot.
    if (config && config->exit_code == 0) {
      (void)_run_command({"sc", "start", service}, TIMEOUT_SHORT);
    } else {
      _queue_elevated_cmd(fmt::format("sc config {0} start= auto & sc start {0}", service));
    }
    ++enabled;
  }
  logger()->info("Restored {} {} services", enabled, category_name);
  return enabled > 0;
}

// A refused change is queued as the Print Spooler's is, so that a standard user's accepted
// prompt disables Search too; only a tool that cannot be run fails.
bool Torvane::_disable_windows_search() {
  const auto stop = _run_direct({"sc", "stop", "WSearch"}, TIMEOUT_MEDIUM);
  // When the stop could not be run, its outcome is passed on in place of the config's, so the
  // single check below covers both commands and logs the right error.
  const auto config =
      stop ? _run_direct({"sc", "config", "WSearch", "start=", "disabled"}, TIMEOUT_MEDIUM) : stop;
  if (!config) {
    logger()->error("Windows Search disable failed: {}", _run_error_text(config));
    return false;
  }
  if (config.output->exit_code != 0) {
    _queue_elevated_cmd("sc stop WSearch & sc config WSearch start= disabled");
  }
  auto& files = windows_.files();
  // The index is removed whether the change was made directly or queued, and a failed removal does
  // not alter the result.
  if (files.is_directory(kSearchIndexFolder)) (void)files.remove_tree(kSearchIndexFolder);
  logger()->info("Windows Search disabled");
  return true;
}

// Reports true in every case: a config that is refused or cannot be run is queued with its start
// instead.
bool Torvane::_restore_windows_search() {
  _write_registry(HKLM, service_key("WSearch"), "Start", std::int64_t{SERVICE_AUTOMATIC},
                  RegType::dword);
  const auto config = _run_command({"sc", "config", "WSearch", "start=", "auto"}, TIMEOUT_SHORT);
  if (config && config->exit_code == 0) {
    (void)_run_command({"sc", "start", "WSearch"}, TIMEOUT_SHORT);
  } else {
    _queue_elevated_cmd("sc config WSearch start= auto & sc start WSearch");
  }
  logger()->info("Windows Search restored");
  return true;
}

// Unlike Windows Search, a tool that cannot be run is queued here too, so the result is always
// true.
bool Torvane::_disable_print_spooler() {
  constexpr std::string_view kQueued = "sc stop Spooler & sc config Spooler start= disabled";
  const auto stop = _run_direct({"sc", "stop", "Spooler"}, TIMEOUT_MEDIUM);
  const auto config =
      stop ? _run_direct({"sc", "config", "Spooler", "start=", "disabled"}, TIMEOUT_MEDIUM) : stop;
  // Only the success branch returns. The other two log their reason and fall through to the shared
  // queue call at the end.
  if (!config) {
    logger()->error("Print Spooler disable failed: {}", _run_error_text(config));
  } else if (config.output->exit_code == 0) {
    logger()->info("Print Spooler disabled");
    return true;
  } else {
    logger()->info("Print Spooler disable queued for elevation");
  }
  _queue_elevated_cmd(std::string(kQueued));
  return true;
}

bool Torvane::_restore_print_spooler() {
  constexpr std::string_view kQueued = "sc config Spooler start= auto & sc start Spooler";
  const auto config = _run_direct({"sc", "config", "Spooler", "start=", "auto"}, TIMEOUT_MEDIUM);
  if (config && config.output->exit_code == 0) {
    const auto start = _run_direct({"sc", "start", "Spooler"}, TIMEOUT_MEDIUM);
    // Success needs sc start to have run, but its exit code is not checked. If it could not be
    // run, the whole pair is queued, which repeats the config harmlessly.
    if (start) {
      logger()->info("Print Spooler restored");
      return true;
    }
    logger()->error("Print Spooler restore failed: {}", _run_error_text(start));
  } else if (!config) {
    logger()->error("Print Spooler restore failed: {}", _run_error_text(config));
  } else {
    logger()->info("Print Spooler restore queued for elevation");
  }
  _queue_elevated_cmd(std::string(kQueued));
  return true;
}

bool Torvane::_disable_remote_services() {
  // The registry values go first and their result is dropped, so a failed write does not stop the
  // RemoteRegistry service from being handled.
  write_tweak(*this, kRemoteWrites, Direction::apply);
  (void)_run_command({"sc", "stop", "RemoteRegistry"}, TIMEOUT_SHORT);
  const auto config =
      _run_command({"sc", "config", "RemoteRegistry", "start=", "disabled"}, TIMEOUT_SHORT);
  if (!config || config->exit_code != 0) {
    _queue_elevated_cmd("sc stop RemoteRegistry & sc config RemoteRegistry start= disabled");
  }
  logger()->info("Remote services disabled");
  return true;
}

bool Torvane::_restore_remote_services() {
  write_tweak(*this, kRemoteWrites, Direction::restore);
  // RemoteRegistry returns to demand start, not automatic, and is not started, unlike the services
  // in the group lists.
  const auto config =
      _run_command({"sc", "config", "RemoteRegistry", "start=", "demand"}, TIMEOUT_SHORT);
  if (!config || config->exit_code != 0) {
    _queue_elevated_cmd("sc config RemoteRegistry start= demand");
  }
  logger()->info("Remote services restored");
  return true;
}

// The fallbacks stand for an untouched system: 0 for connections not denied, 1 for help allowed. A
// missing value therefore reads as not disabled, and both values must be set for true.
bool Torvane::_check_remote_disabled() {
  return _read_dword(HKLM, kTerminalServer, "fDenyTSConnections", 0) == 1 &&
         _read_dword(HKLM, kRemoteAssistance, "fAllowToGetHelp", 1) == 0;
}

bool Torvane::_disable_network_services() {
  return _disable_services_list(kNetworkSharing, "network");
}
bool Torvane::_restore_network_services() {
  return _enable_services_list(kNetworkSharing, "network");
}

// The result comes from the service list alone; failed registry writes do not show in it.
bool Torvane::_disable_telemetry_services() {
  const bool ok = _disable_services_list(kTelemetry, "telemetry");
  write_tweak(*this, kTelemetryWrites, Direction::apply);
  logger()->info("Telemetry registry keys written");
  return ok;
}

bool Torvane::_restore_telemetry_services() {
  const bool ok = _enable_services_list(kTelemetry, "telemetry");
  write_tweak(*this, kTelemetryWrites, Direction::restore);
  logger()->info("Telemetry registry keys restored");
  return ok;
}

// The group pairs from here on differ only in their list and the name used in the log.
bool Torvane::_disable_location_sensors() {
  return _disable_services_list(kLocationSensors, "location/sensor");
}
bool Torvane::_restore_location_sensors() {
  return _enable_services_list(kLocationSensors, "location/sensor");
}
bool Torvane::_disable_phone_mobile() {
  return _disable_services_list(kPhoneMobile, "phone/mobile");
}
bool Torvane::_restore_phone_mobile() {
  return _enable_services_list(kPhoneMobile, "phone/mobile");
}
bool Torvane::_disable_misc_services() { return _disable_services_list(kMisc, "misc"); }
bool Torvane::_restore_misc_services() { return _enable_services_list(kMisc, "misc"); }

// Each probe below judges its group by one service, so a group changed only in part reads as that
// service does. WSearch, DiagTrack and the others accept manual start as disabled; Spooler does
// not.
bool Torvane::_is_search_disabled() { return _is_service_disabled("WSearch"); }
bool Torvane::_is_print_spooler_disabled() { return _is_service_strictly_disabled("Spooler"); }
bool Torvane::_is_network_services_disabled() { return _is_service_disabled("SharedAccess"); }
bool Torvane::_is_telemetry_services_disabled() { return _is_service_disabled("DiagTrack"); }
bool Torvane::_is_location_sensors_disabled() { return _is_service_disabled("lfsvc"); }
bool Torvane::_is_phone_mobile_disabled() { return _is_service_disabled("PhoneSvc"); }
bool Torvane::_is_misc_services_disabled() { return _is_service_disabled("MapsBroker"); }

}  // namespace optimizers

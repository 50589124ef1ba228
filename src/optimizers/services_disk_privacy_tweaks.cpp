// Unnecessary services, Search indexing, SSD behaviour, hibernation, and the Cortana,
// advertising ID, feedback and lock-screen notification values.
#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "optimizers/optimizer.h"
#include "optimizers/registry_tweak.h"
#include "optimizers/tool_output.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

// Read only when fsutil gives no usable answer, see _is_ssd_optimized.
constexpr std::string_view kFileSystemKey = R"(SYSTEM\CurrentControlSet\Control\FileSystem)";

using platform::RegType;

constexpr std::chrono::seconds kHibernateTimeout{15};

constexpr const char* kSearchPolicy = R"(SOFTWARE\Policies\Microsoft\Windows\Windows Search)";
constexpr const char* kWSearchKey = R"(SYSTEM\CurrentControlSet\Services\WSearch)";
constexpr const char* kPrefetchParameters =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
// Two different keys: this one takes HiberbootEnabled when hibernation is disabled, while kPower
// below holds HibernateEnabled, which the restore writes and the probe reads.
constexpr const char* kSessionPower = R"(SYSTEM\CurrentControlSet\Control\Session Manager\Power)";
constexpr const char* kPower = R"(SYSTEM\CurrentControlSet\Control\Power)";
constexpr const char* kInputPersonalization = R"(SOFTWARE\Microsoft\InputPersonalization)";
constexpr const char* kAdvertisingInfo =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\AdvertisingInfo)";
constexpr const char* kSiufRules = R"(SOFTWARE\Microsoft\Siuf\Rules)";
constexpr const char* kNotifications =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Notifications\Settings)";

// Set to manual start after SysMain is disabled.
constexpr auto kManualStartServices = std::to_array<const char*>(
    {"TabletInputService", "WMPNetworkSvc", "Fax", "WbioSrvc", "lfsvc", "MapsBroker", "PhoneSvc"});

// Shorter than kManualStartServices: Fax, WbioSrvc, lfsvc, MapsBroker and PhoneSvc are not listed,
// so a restore leaves them at manual start.
const std::vector<std::string_view> kUnnecessaryRestored = {"SysMain", "TabletInputService",
                                                            "WMPNetworkSvc"};

// The names differ in sense: the three Allow values are switched off with 0, while
// DisableWebSearch takes 1 for the same effect.
constexpr auto kSearchPolicyValues = std::to_array<std::pair<const char*, std::int64_t>>({
    {"AllowCortana", 0},
    {"AllowSearchToUseLocation", 0},
    {"AllowCloudSearch", 0},
    {"DisableWebSearch", 1},
});

// The two fsutil lines of an SSD direction, run and queued alike.
struct FsutilLines {
  // Whole command lines, since the elevated queue takes them as they are; the direct run splits
  // them with _command_words.
  std::array<const char*, 2> lines;
  // A format string with one placeholder for the error text. It is formatted at run time, so the
  // compiler does not check it against its argument.
  const char* warning;
};

// DisableDeleteNotify 0 keeps TRIM enabled and is the same in both directions; only the
// last-access setting changes.
constexpr FsutilLines kSsdApply = {
    {"fsutil behavior set DisableDeleteNotify 0", "fsutil behavior set DisableLastAccess 1"},
    "SSD optimization failed: {}"};
constexpr FsutilLines kSsdRestore = {
    {"fsutil behavior set DisableDeleteNotify 0", "fsutil behavior set DisableLastAccess 0"},
    "SSD restore failed: {}"};

TweakWrite dword(Hive hive, const char* path, const char* name, std::int64_t apply,
                 std::int64_t restore) {
  return {hive, path, name, RegType::dword, apply, restore};
}
// Chosen when the last argument is an OnRestore. A scoped enum does not convert to or from a
// number, so a literal 0 or 1 always picks the other overload.
TweakWrite dword(Hive hive, const char* path, const char* name, std::int64_t apply, OnRestore on) {
  return {hive, path, name, RegType::dword, apply, {}, on};
}

// Restoring touches AllowCortana alone; the two input values stay at 1. That is enough for
// _is_cortana_disabled, which reads only AllowCortana.
const auto kCortana = std::to_array<TweakWrite>({
    dword(HKLM, kSearchPolicy, "AllowCortana", 0, 1),
    dword(HKCU, kInputPersonalization, "RestrictImplicitTextCollection", 1, OnRestore::leave),
    dword(HKCU, kInputPersonalization, "RestrictImplicitInkCollection", 1, OnRestore::leave),
});
const auto kAdvertising =
    std::to_array<TweakWrite>({dword(HKCU, kAdvertisingInfo, "Enabled", 0, 1)});
// Deleting the value on restore is enough for the probe, which falls back to 1 and so reports
// feedback as enabled.
const auto kFeedback = std::to_array<TweakWrite>(
    {dword(HKCU, kSiufRules, "NumberOfSIUFInPeriod", 0, OnRestore::remove)});
const auto kLockScreenToasts = std::to_array<TweakWrite>(
    {dword(HKCU, kNotifications, "NOC_GLOBAL_SETTING_ALLOW_TOASTS_ABOVE_LOCK", 0, 1)});

// Both lines run in turn; a refusal without rights queues both, a tool that cannot run queues
// both whatever the rights.
bool run_fsutil_lines(Torvane& engine, const FsutilLines& direction) {
  bool refused = false;
  for (const char* line : direction.lines) {
    const auto outcome = engine._run_direct(Torvane::_command_words(line), TIMEOUT_MEDIUM);
    if (!outcome) {
      logger()->warn(fmt::runtime(direction.warning), Torvane::_run_error_text(outcome));
      // Both lines are queued even if the first already ran, which is harmless because setting the
      // same value twice changes nothing. Returning here keeps the refusal check below from
      // queuing them again.
      for (const char* queued : direction.lines) engine._queue_elevated_cmd(queued);
      return true;
    }
    refused = refused || outcome.output->exit_code != 0;
  }
  // An administrator's refusal is not queued, since elevation would add no rights.
  if (refused && !engine._is_admin()) {
    for (const char* queued : direction.lines) engine._queue_elevated_cmd(queued);
  }
  return true;
}

}  // namespace

// Splits at spaces and drops empty words. For "a  b" the steps are: the first space at 1 gives a,
// the next at 2 gives nothing, then no space is found and min turns npos into the length 4, giving
// b. Quotes have no special meaning, so an argument containing a space would be split.
std::vector<std::string> Torvane::_command_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) words.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Every service in the loop is counted, queued or not, so the result is true even when SysMain
// could not be disabled.
bool Torvane::_disable_unnecessary_services() {
  int count = 0;
  // EnableSuperfetch is switched off only when SysMain itself was disabled, so the two do not
  // drift apart.
  if (_disable_service_persistent("SysMain")) {
    ++count;
    _write_registry(HKLM, kPrefetchParameters, "EnableSuperfetch", std::int64_t{0}, RegType::dword);
  }
  for (const char* service : kManualStartServices) {
    (void)_run_command({"sc", "stop", service}, TIMEOUT_SHORT);
    const auto config = _run_command({"sc", "config", service, "start=", "demand"}, TIMEOUT_SHORT);
    if (!config || config->exit_code != 0) {
      // Only the start type is queued, not the stop, so a service that refused to stop may run
      // until it ends or Windows restarts.
      _queue_elevated_cmd(fmt::format("sc config {} start= demand", service));
    }
    ++count;
  }
  return count > 0;
}

bool Torvane::_is_unnecessary_services_disabled() { return _is_service_disabled("SysMain"); }

bool Torvane::_restore_unnecessary_services() {
  return _enable_services_list(kUnnecessaryRestored, "unnecessary");
}

// The policy values are written even when disabling the service fails, and the result is true in
// either case.
bool Torvane::_disable_search_indexing() {
  (void)_disable_service_persistent("WSearch");
  for (const auto& [name, value] : kSearchPolicyValues) {
    _write_registry(HKLM, kSearchPolicy, name, value, RegType::dword);
  }
  logger()->info("Windows Search Indexing disabled");
  return true;
}

bool Torvane::_restore_search_indexing() {
  _write_registry(HKLM, kWSearchKey, "Start", std::int64_t{SERVICE_AUTOMATIC}, RegType::dword);
  // Delayed start is a separate flag beside the automatic Start value, so both are written to
  // match the delayed-auto given to sc.
  _write_registry(HKLM, kWSearchKey, "DelayedAutostart", std::int64_t{1}, RegType::dword);
  const auto config =
      _run_command({"sc", "config", "WSearch", "start=", "delayed-auto"}, TIMEOUT_MEDIUM);
  if (!config || config->exit_code != 0) {
    _queue_elevated_cmd("sc config WSearch start= delayed-auto");
  }
  (void)_run_command({"sc", "start", "WSearch"}, TIMEOUT_MEDIUM);
  // Removed rather than set to 0, so no policy is left behind for web search.
  _delete_registry_value(HKLM, kSearchPolicy, "DisableWebSearch");
  logger()->info("Windows Search Indexing restored");
  return true;
}

bool Torvane::_is_search_indexing_disabled() {
  const bool is_disabled = _is_service_disabled("WSearch");
  logger()->info("Search indexing check (WSearch service): disabled={}",
                 is_disabled ? "True" : "False");
  return is_disabled;
}

// Both directions answer true whatever happened, because run_fsutil_lines queues or accepts each
// failure.
bool Torvane::_optimize_ssd() { return run_fsutil_lines(*this, kSsdApply); }
bool Torvane::_restore_ssd() { return run_fsutil_lines(*this, kSsdRestore); }

// 1 and 3 (the system-managed form) stop the updates; 0 and 2 let them happen. fsutil answers
// administrators only; a standard user reads the value fsutil keeps.
bool Torvane::_is_ssd_optimized() {
  const auto query =
      _run_command({"fsutil", "behavior", "query", "DisableLastAccess"}, TIMEOUT_SHORT);
  // A failed run, a non-zero exit code and an answer that cannot be parsed all end as absent, so
  // each leads to the registry fallback.
  auto value = query && query->exit_code == 0 ? parse_fsutil_number(query->out, "DisableLastAccess")
                                              : std::nullopt;
  if (!value) {
    // Missing: the system-managed default, updates on.
    value = _read_dword_or_absent(HKLM, kFileSystemKey, "NtfsDisableLastAccessUpdate", 2);
  }
  // Still absent means neither source gave a number; an unknown state is reported as not
  // optimized.
  if (!value) {
    logger()->info("DisableLastAccess: no value in the fsutil answer or the registry");
    return false;
  }
  // The low bit alone decides: 3 & 1 is 1 and 2 & 1 is 0. Higher bits in the registry value do not
  // affect the answer.
  return (*value & 1) != 0;
}

bool Torvane::_disable_hibernation() {
  constexpr const char* kLine = "powercfg /hibernate off";
  const auto off = _run_direct({"powercfg", "/hibernate", "off"}, kHibernateTimeout);
  // When powercfg cannot be run, its line is queued and the method returns before HiberbootEnabled
  // is written. When it runs but refuses, the value is written and the line is queued as well.
  if (!off) {
    logger()->error("Failed to disable hibernation: {}", _run_error_text(off));
    _queue_elevated_cmd(kLine);
    return true;
  }
  _write_registry(HKLM, kSessionPower, "HiberbootEnabled", std::int64_t{0}, RegType::dword);
  if (off.output->exit_code != 0) _queue_elevated_cmd(kLine);
  return true;
}

// The result is that of the registry write; the outcome of powercfg is ignored and nothing is
// queued for it here.
bool Torvane::_restore_hibernation() {
  const bool written =
      _write_registry(HKLM, kPower, "HibernateEnabled", std::int64_t{1}, RegType::dword);
  (void)_run_direct({"powercfg", "/hibernate", "on"}, kHibernateTimeout);
  return written;
}

bool Torvane::_is_hibernation_disabled() {
  // A missing value falls back to 0 and counts as disabled. An absent result does not equal 0, so
  // a state that cannot be determined reads as not disabled.
  return _read_dword_or_absent(HKLM, kPower, "HibernateEnabled", 0) == 0u;
}

// This and the tweaks below pass on write_tweak's answer, so one failed write gives false even
// though the remaining values were still written.
bool Torvane::_disable_cortana() { return write_tweak(*this, kCortana, Direction::apply); }
bool Torvane::_restore_cortana() { return write_tweak(*this, kCortana, Direction::restore); }
bool Torvane::_is_cortana_disabled() {
  return _read_dword(HKLM, kSearchPolicy, "AllowCortana", 1) == 0;
}

bool Torvane::_disable_advertising_id() {
  return write_tweak(*this, kAdvertising, Direction::apply);
}
bool Torvane::_restore_advertising() {
  return write_tweak(*this, kAdvertising, Direction::restore);
}
// The fallback 1 makes a missing value read as enabled, so only an explicit 0 counts as disabled.
// The feedback and notification probes below work the same way.
bool Torvane::_is_advertising_disabled() {
  return _read_dword(HKCU, kAdvertisingInfo, "Enabled", 1) == 0;
}

bool Torvane::_disable_feedback() { return write_tweak(*this, kFeedback, Direction::apply); }
bool Torvane::_restore_feedback() { return write_tweak(*this, kFeedback, Direction::restore); }
bool Torvane::_is_feedback_disabled() {
  return _read_dword(HKCU, kSiufRules, "NumberOfSIUFInPeriod", 1) == 0;
}

// Affects only notifications shown above the lock screen, not notifications as a whole.
bool Torvane::_disable_notifications() {
  return write_tweak(*this, kLockScreenToasts, Direction::apply);
}
bool Torvane::_restore_notifications() {
  return write_tweak(*this, kLockScreenToasts, Direction::restore);
}
bool Torvane::_is_notifications_disabled() {
  return _read_dword(HKCU, kNotifications, "NOC_GLOBAL_SETTING_ALLOW_TOASTS_ABOVE_LOCK", 1) == 0;
}

}  // namespace optimizers

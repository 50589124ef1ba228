// Power plans and their AC values through powercfg, memory compression and prefetch.
#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string>

#include <fmt/format.h>

#include "optimizers/optimizer.h"
#include "optimizers/registry_tweak.h"
#include "optimizers/tool_output.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

using platform::RegType;

constexpr std::chrono::seconds kMemoryAgentTimeout{15};

constexpr const char* kProcessorSubgroup = "54533251-82be-4824-96c1-47b60b740d00";
constexpr const char* kPciExpressSubgroup = "501a4d13-42af-4429-9fd1-a8218c268e20";
constexpr const char* kLinkPowerSetting = "ee12f906-d277-404b-b6da-e5fa1a576df5";
// USB selective suspend.
constexpr const char* kUsbSubgroup = "2a737441-1930-4402-8d77-b2bebba308a3";
constexpr const char* kUsbSetting = "48e6b7a6-50f5-4782-a5d4-53bb8f07e226";

constexpr const char* kMemoryManagement =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";
constexpr const char* kPrefetchParameters =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
constexpr const char* kSysMainKey = R"(SYSTEM\CurrentControlSet\Services\SysMain)";

constexpr const char* kDisableMemoryCompression =
    "try { Disable-MMAgent -MemoryCompression -ErrorAction Stop; exit 0 } catch { exit 1 }";
constexpr const char* kEnableMemoryCompression = "Enable-MMAgent -MemoryCompression";

// One plugged-in value of the High Performance plan.
struct AcValue {
  const char* subgroup;
  const char* setting;
  const char* apply;
  const char* restore;
};

// Processor setting B is written once, with the value the longer list left in force. Setting A
// is the maximum processor state: it stays at 100 %, as 0 would hold the processor at its
// slowest while a game runs.
constexpr auto kAdvancedPower = std::to_array<AcValue>({
    {kProcessorSubgroup, "bc5038f7-23e0-4960-96da-33abaf5935ec", "100", "100"},
    {kProcessorSubgroup, "893dee8e-2bef-41e0-89c6-b55d0929964c", "2", "2"},
    {kPciExpressSubgroup, kLinkPowerSetting, "0", "2"},
    {kProcessorSubgroup, "12a0ab44-fe28-4fa9-b3bd-4b64f44960a6", "100", "5"},
});

constexpr auto kUsbPower = std::to_array<AcValue>({{kUsbSubgroup, kUsbSetting, "0", "1"}});

constexpr auto kHighPerformanceTimeouts = std::to_array<const char*>({
    "monitor-timeout-ac",
    "disk-timeout-ac",
    "standby-timeout-ac",
});

const char* bool_text(bool value) { return value ? "True" : "False"; }

// The number of values powercfg accepted.
int write_ac_values(Torvane& engine, std::span<const AcValue> values, Direction direction) {
  int accepted = 0;
  for (const auto& v : values) {
    const auto result = engine._run_command(
        {"powercfg", "/setacvalueindex", std::string(POWER_PLAN_HIGH_PERFORMANCE), v.subgroup,
         v.setting, direction == Direction::apply ? v.apply : v.restore},
        TIMEOUT_MEDIUM);
    if (result && result->exit_code == 0) ++accepted;
  }
  return accepted;
}

// The outcome of reading one AC value: the value, no value line, or why powercfg did not run.
struct AcQuery {
  std::optional<std::uint64_t> value;
  std::optional<std::string> failure;
};

AcQuery query_ac_value(Torvane& engine, const char* subgroup, const char* setting) {
  const auto query = engine._run_direct(
      {"powercfg", "/query", std::string(POWER_PLAN_HIGH_PERFORMANCE), subgroup, setting},
      TIMEOUT_SHORT);
  if (!query) return {std::nullopt, Torvane::_run_error_text(query)};
  return {parse_ac_index(query.output->out, setting), std::nullopt};
}

}  // namespace

bool Torvane::_set_high_performance() {
  const auto activate = _run_direct(
      {"powercfg", "/setactive", std::string(POWER_PLAN_HIGH_PERFORMANCE)}, TIMEOUT_MEDIUM);
  if (!activate) {
    logger()->error("Failed to set power plan: {}", _run_error_text(activate));
    return false;
  }
  if (activate.output->exit_code != 0) return false;
  for (const char* timeout : kHighPerformanceTimeouts) {
    const auto change = _run_direct({"powercfg", "/change", timeout, "0"}, TIMEOUT_SHORT);
    if (!change) {
      logger()->error("Failed to set power plan: {}", _run_error_text(change));
      return false;
    }
  }
  return true;
}

bool Torvane::_restore_balanced_power() {
  const auto activate =
      _run_direct({"powercfg", "/setactive", std::string(POWER_PLAN_BALANCED)}, TIMEOUT_MEDIUM);
  return activate && activate.output->exit_code == 0;
}

bool Torvane::_is_high_performance_active() {
  const auto active = _run_direct({"powercfg", "/getactivescheme"}, TIMEOUT_SHORT);
  if (!active) return false;
  std::string text = active.output->out;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find(POWER_PLAN_HIGH_PERFORMANCE) != std::string::npos;
}

bool Torvane::_optimize_advanced_power_settings() {
  return write_ac_values(*this, kAdvancedPower, Direction::apply) > 0;
}
bool Torvane::_restore_advanced_power_settings() {
  return write_ac_values(*this, kAdvancedPower, Direction::restore) > 0;
}

bool Torvane::_is_advanced_power_optimized() {
  if (!_is_high_performance_active()) {
    logger()->info("Advanced power: High Performance plan not active, not optimized");
    return false;
  }
  const auto query = query_ac_value(*this, kPciExpressSubgroup, kLinkPowerSetting);
  if (query.failure) {
    logger()->info("Advanced power check failed: {}", *query.failure);
    return false;
  }
  if (!query.value) {
    logger()->info("Advanced power: no AC setting found in output");
    return false;
  }
  const bool is_optimized = *query.value == 0;
  logger()->info("PCI Express ASPM value: 0x{:x}, optimized: {}", *query.value,
                 bool_text(is_optimized));
  return is_optimized;
}

bool Torvane::_configure_usb_power_management() {
  return write_ac_values(*this, kUsbPower, Direction::apply) > 0;
}
bool Torvane::_restore_usb_power_management() {
  return write_ac_values(*this, kUsbPower, Direction::restore) > 0;
}

bool Torvane::_is_usb_power_optimized() {
  const auto query = query_ac_value(*this, kUsbSubgroup, kUsbSetting);
  if (query.failure) {
    logger()->info("USB power check failed: {}", *query.failure);
    return false;
  }
  if (!query.value) {
    logger()->info("USB power: no AC setting found in output");
    return false;
  }
  const bool is_optimized = *query.value == 0;
  logger()->info("USB power value: 0x{:x}, optimized: {}", *query.value, bool_text(is_optimized));
  return is_optimized;
}

// The memory agent is asked but never queued: without rights only the registry value changes.
bool Torvane::_disable_memory_compression() {
  const bool written = _write_registry(HKLM, kMemoryManagement, "DisablePageCombining",
                                       std::int64_t{1}, RegType::dword);
  (void)_run_direct(
      {"powershell", "-NoProfile", "-NonInteractive", "-Command", kDisableMemoryCompression},
      kMemoryAgentTimeout);
  return written;
}

bool Torvane::_restore_memory_compression() {
  const auto agent = _run_direct({"powershell", "-NoProfile", "-Command", kEnableMemoryCompression},
                                 kMemoryAgentTimeout);
  if (!agent) return false;
  _write_registry(HKLM, kMemoryManagement, "DisablePageCombining", std::int64_t{0}, RegType::dword);
  return true;
}

bool Torvane::_is_memory_compression_disabled() {
  return _read_dword(HKLM, kMemoryManagement, "DisablePageCombining", 0) == 1;
}

bool Torvane::_optimize_prefetch_superfetch() {
  // A disabled SysMain cannot set EnableSuperfetch back at its next start.
  (void)_disable_service_persistent("SysMain");
  const bool prefetcher = _write_registry(HKLM, kPrefetchParameters, "EnablePrefetcher",
                                          std::int64_t{2}, RegType::dword);
  const bool superfetch = _write_registry(HKLM, kPrefetchParameters, "EnableSuperfetch",
                                          std::int64_t{0}, RegType::dword);
  if (prefetcher && superfetch) {
    logger()->info("Prefetch/Superfetch optimized (SysMain disabled, registry values set)");
    return true;
  }
  logger()->warn("Prefetch/Superfetch optimization failed");
  return false;
}

bool Torvane::_restore_prefetch() {
  const bool prefetcher = _write_registry(HKLM, kPrefetchParameters, "EnablePrefetcher",
                                          std::int64_t{3}, RegType::dword);
  const bool superfetch = _write_registry(HKLM, kPrefetchParameters, "EnableSuperfetch",
                                          std::int64_t{3}, RegType::dword);
  _write_registry(HKLM, kSysMainKey, "Start", std::int64_t{SERVICE_AUTOMATIC}, RegType::dword);
  const auto config = _run_command({"sc", "config", "SysMain", "start=", "auto"}, TIMEOUT_SHORT);
  if (!config || config->exit_code != 0) _queue_elevated_cmd("sc config SysMain start= auto");
  (void)_run_command({"sc", "start", "SysMain"}, TIMEOUT_SHORT);
  return prefetcher && superfetch;
}

bool Torvane::_is_prefetch_optimized() {
  const auto superfetch = _read_dword(HKLM, kPrefetchParameters, "EnableSuperfetch", 3);
  const auto prefetcher = _read_dword(HKLM, kPrefetchParameters, "EnablePrefetcher", 3);
  const bool is_optimized = superfetch == 0 || _read_dword(HKLM, kSysMainKey, "Start",
                                                           SERVICE_AUTOMATIC) == SERVICE_DISABLED;
  logger()->info("Prefetch check: EnableSuperfetch={}, EnablePrefetcher={}, optimized={}",
                 superfetch, prefetcher, bool_text(is_optimized));
  return is_optimized;
}

}  // namespace optimizers

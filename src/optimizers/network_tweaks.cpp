// The TCP/IP stack, the network adapters and the multimedia scheduler: Nagle, TCP parameters,
// network throttling, auto-tuning, adapter properties, QoS, advanced TCP, Large Send Offload,
// LLMNR/NetBIOS and MMCSS.
#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "optimizers/child_runs.h"
#include "optimizers/network_scripts.h"
#include "optimizers/optimizer.h"
#include "optimizers/registry_tweak.h"
#include "utils/encoding.h"
#include "utils/logging.h"
#include "utils/registry.h"

namespace optimizers {
namespace {

using platform::RegType;

constexpr const char* kTcpipParameters = R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters)";
constexpr const char* kTcpipInterfaces =
    R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
constexpr const char* kSystemProfile =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";
constexpr const char* kGamesTask =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)";
constexpr const char* kPsched = R"(SOFTWARE\Policies\Microsoft\Windows\Psched)";
constexpr const char* kDnsClientPolicy = R"(SOFTWARE\Policies\Microsoft\Windows NT\DNSClient)";
constexpr const char* kNetbtInterfaces =
    R"(SYSTEM\CurrentControlSet\Services\NetBT\Parameters\Interfaces)";

constexpr std::uint32_t kThrottlingOff = 0xFFFFFFFF;
constexpr std::uint32_t kThrottlingDefault = 10;

TweakWrite dword(const char* path, const char* name, std::int64_t apply) {
  return {HKLM, path, name, RegType::dword, apply, {}, OnRestore::remove};
}
TweakWrite text(const char* path, const char* name, const char* apply) {
  return {HKLM, path, name, RegType::sz, std::string(apply), {}, OnRestore::leave};
}

const auto kTcpSettings = std::to_array<TweakWrite>({
    dword(kTcpipParameters, "Tcp1323Opts", 1),
    dword(kTcpipParameters, "MaxFreeTcbs", 65536),
    dword(kTcpipParameters, "MaxUserPort", 65534),
    dword(kTcpipParameters, "TcpTimedWaitDelay", 30),
});

const auto kQosWrites = std::to_array<TweakWrite>({
    dword(kPsched, "NonBestEffortLimit", 0),
    {HKLM, kGamesTask, "GPU Priority", RegType::dword, std::int64_t{8}, {}, OnRestore::leave},
    {HKLM, kGamesTask, "Priority", RegType::dword, std::int64_t{6}, {}, OnRestore::leave},
    text(kGamesTask, "Scheduling Category", "High"),
    text(kGamesTask, "SFIO Priority", "High"),
});

// Per-interface Nagle values, in the order they are written.
constexpr std::array<std::pair<const char*, std::int64_t>, 3> kNagleInterfaceValues = {{
    {"TcpNoDelay", 1},
    {"TcpAckFrequency", 1},
    {"TcpDelAckTicks", 0},
}};

constexpr auto kTcpAdvancedApply = std::to_array<std::string_view>({
    "netsh int tcp set global timestamps=disabled",
    "netsh int tcp set global ecncapability=disabled",
    "netsh int tcp set heuristics disabled",
    "netsh int tcp set supplemental template=Internet congestionprovider=ctcp",
    "netsh int tcp set global rss=enabled",
});
constexpr auto kTcpAdvancedRestore = std::to_array<std::string_view>({
    "netsh int tcp set global timestamps=enabled",
    "netsh int tcp set global ecncapability=default",
    "netsh int tcp set heuristics enabled",
});

constexpr std::string_view kAutotuningDisable = "netsh int tcp set global autotuninglevel=disabled";
constexpr std::string_view kAutotuningRestore = "netsh int tcp set global autotuninglevel=normal";

std::vector<std::string> split_at_blanks(std::string_view line) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t blank = std::min(line.find(' ', start), line.size());
    if (blank > start) args.emplace_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  return args;
}

std::vector<std::string_view> nonempty_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const auto line = utils::trim(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool reads_zero(std::string_view value) { return value == "0" || value == "{0}"; }

const char* py_bool(bool value) { return value ? "True" : "False"; }

}  // namespace

platform::RunOutcome Torvane::_run_hidden(const std::vector<std::string>& args,
                                          std::chrono::milliseconds timeout) {
  auto outcome = windows_.processes().run(args, timeout);
  if (!outcome) logger()->debug("Command failed: {}: {}", fmt::join(args, " "), outcome.message);
  return outcome;
}

// Nagle.

bool Torvane::_disable_nagle() {
  (void)_write_registry(HKLM, kTcpipParameters, "TcpAckFrequency", std::int64_t{1}, RegType::dword);
  (void)_write_registry(HKLM, kTcpipParameters, "TCPNoDelay", std::int64_t{1}, RegType::dword);
  const auto interfaces = windows_.registry().subkeys(HKLM, kTcpipInterfaces);
  if (!interfaces.ok()) {
    logger()->warn("Failed to enumerate network interfaces for Nagle: {}",
                   platform::to_string(interfaces.status));
  }
  for (const auto& name : interfaces.value) {
    const std::string path = fmt::format("{}\\{}", kTcpipInterfaces, name);
    for (const auto& [value_name, data] : kNagleInterfaceValues) {
      (void)_write_registry(HKLM, path, value_name, data, RegType::dword);
    }
  }
  logger()->info("Nagle algorithm disabled (global + all interfaces)");
  return true;
}

bool Torvane::_restore_nagle() {
  (void)_delete_registry_value(HKLM, kTcpipParameters, "TcpAckFrequency");
  (void)_delete_registry_value(HKLM, kTcpipParameters, "TCPNoDelay");
  const auto interfaces = windows_.registry().subkeys(HKLM, kTcpipInterfaces);
  for (const auto& name : interfaces.value) {
    const std::string path = fmt::format("{}\\{}", kTcpipInterfaces, name);
    for (const auto& entry : kNagleInterfaceValues) {
      (void)_delete_registry_value(HKLM, path, entry.first);
    }
  }
  return true;
}

bool Torvane::_is_nagle_disabled() {
  if (_read_dword(HKLM, kTcpipParameters, "TCPNoDelay", 0) == 1) return true;
  const auto interfaces = windows_.registry().subkeys(HKLM, kTcpipInterfaces);
  return std::ranges::any_of(interfaces.value, [this](const std::string& name) {
    return _read_dword(HKLM, fmt::format("{}\\{}", kTcpipInterfaces, name), "TcpNoDelay", 0) == 1;
  });
}

// TCP parameters.

bool Torvane::_optimize_tcp_settings() {
  bool any = false;
  for (const auto& w : kTcpSettings)
    any = _write_registry(w.hive, w.path, w.name, w.apply, w.type) || any;
  return any;
}

bool Torvane::_restore_tcp_settings() {
  (void)write_tweak(*this, kTcpSettings, Direction::restore);
  return true;
}

bool Torvane::_is_tcp_optimized() {
  const auto optimized = std::ranges::count_if(kTcpSettings, [this](const TweakWrite& w) {
    const auto value = utils::read_registry(windows_.registry(), w.hive, w.path, w.name);
    const auto number = value ? value->as<std::uint32_t>() : std::nullopt;
    return number && static_cast<std::int64_t>(*number) == std::get<std::int64_t>(w.apply);
  });
  const bool is_optimized = optimized >= 2;
  logger()->info("TCP optimization check: {}/4 settings optimized, result: {}", optimized,
                 py_bool(is_optimized));
  return is_optimized;
}

// Network throttling.

bool Torvane::_optimize_network_throttling() {
  return _write_registry(HKLM, kSystemProfile, "NetworkThrottlingIndex",
                         std::int64_t{kThrottlingOff}, RegType::dword);
}

bool Torvane::_restore_network_throttling() {
  return _write_registry(HKLM, kSystemProfile, "NetworkThrottlingIndex",
                         std::int64_t{kThrottlingDefault}, RegType::dword);
}

bool Torvane::_is_network_throttling_optimized() {
  return _read_dword(HKLM, kSystemProfile, "NetworkThrottlingIndex", kThrottlingDefault) ==
         kThrottlingOff;
}

// Auto-tuning.

bool Torvane::_set_auto_tuning(std::string_view line) {
  const auto outcome = _run_hidden(split_at_blanks(line), TIMEOUT_MEDIUM);
  if (!outcome || outcome.output->exit_code != 0) _queue_elevated_cmd(std::string(line));
  return true;
}

bool Torvane::_disable_auto_tuning() { return _set_auto_tuning(kAutotuningDisable); }
bool Torvane::_restore_auto_tuning() { return _set_auto_tuning(kAutotuningRestore); }

bool Torvane::_is_autotuning_disabled() {
  const auto level = read_autotuning_level(windows_.processes());
  const bool is_disabled = level == AutoTuningLevel::disabled;
  if (level)
    logger()->info("Autotuning level {}, disabled: {}", to_string(*level), py_bool(is_disabled));
  return is_disabled;
}

// Adapter properties.

bool Torvane::_set_nic_properties(bool apply) {
  const std::string script = nic_properties_script(apply ? Direction::apply : Direction::restore);
  const auto set = _run_hidden(powershell_command(script), TIMEOUT_POWERSHELL);
  const char* failed = apply ? "NIC optimization failed: " : "NIC restore failed: ";
  if (!set) {
    logger()->error("{}{}", failed, run_failure_text(set));
    return false;
  }
  if (!_is_admin()) {
    const auto check =
        _run_hidden(powershell_command(std::string(kNicCheckScript)), TIMEOUT_MEDIUM);
    if (!check) {
      logger()->error("{}{}", failed, run_failure_text(check));
      return false;
    }
    // Without rights the cmdlets fail silently: a value that did not change needs the batch.
    if (reads_zero(utils::trim(check.output->out)) != apply) {
      _queue_elevated_ps(std::string(utils::trim(script)));
    }
  }
  logger()->info(apply ? "NIC settings optimized for gaming" : "NIC settings restored to defaults");
  return true;
}

bool Torvane::_optimize_nic_settings() { return _set_nic_properties(true); }
bool Torvane::_restore_nic_settings() { return _set_nic_properties(false); }

bool Torvane::_is_nic_optimized() {
  const auto outcome =
      _run_hidden(powershell_command(std::string(kNicProbeScript)), std::chrono::seconds(15));
  if (!outcome) return false;
  const std::string output = utils::ascii_lower(utils::trim(outcome.output->out));
  if (output.empty() || output.find("nonic") != std::string::npos) return true;
  const auto lines = nonempty_lines(output);
  const auto disabled = std::ranges::count_if(lines, reads_zero);
  const auto enabled = static_cast<std::ptrdiff_t>(lines.size()) - disabled;
  return disabled >= enabled || disabled >= static_cast<std::ptrdiff_t>(lines.size() / 2);
}

// QoS.

bool Torvane::_optimize_qos_gaming() {
  const bool ok = write_tweak(*this, kQosWrites, Direction::apply);
  if (ok) logger()->info("QoS optimized for gaming");
  return ok;
}

bool Torvane::_restore_qos_default() {
  const bool ok =
      _write_registry(HKLM, kPsched, "NonBestEffortLimit", std::int64_t{20}, RegType::dword);
  if (ok) logger()->info("QoS restored to defaults");
  return ok;
}

bool Torvane::_is_qos_optimized() {
  const auto value = utils::read_registry(windows_.registry(), HKLM, kPsched, "NonBestEffortLimit");
  return value && value->as<std::uint32_t>() == 0u;
}

// Advanced TCP.

bool Torvane::_run_netsh_lines(std::span<const std::string_view> lines) {
  bool refused = false;
  for (const auto line : lines) {
    const auto outcome = _run_hidden(split_at_blanks(line), TIMEOUT_MEDIUM);
    refused = refused || !outcome || outcome.output->exit_code != 0;
  }
  if (refused && !_is_admin()) {
    for (const auto line : lines) _queue_elevated_cmd(std::string(line));
  }
  return true;
}

bool Torvane::_optimize_tcp_advanced() {
  _run_netsh_lines(kTcpAdvancedApply);
  logger()->info("Advanced TCP settings optimized for gaming");
  return true;
}

bool Torvane::_restore_tcp_advanced() {
  _run_netsh_lines(kTcpAdvancedRestore);
  logger()->info("TCP settings restored to defaults");
  return true;
}

bool Torvane::_is_tcp_advanced_optimized() {
  const auto outcome =
      _run_hidden(powershell_command(std::string(kTcpTimestampsScript)), TIMEOUT_MEDIUM);
  if (!outcome) return false;
  const std::string value = utils::ascii_lower(utils::trim(outcome.output->out));
  return value == "disabled" || value == "0" || value == "false";
}

// Large Send Offload.

bool Torvane::_set_lso(bool apply) {
  const Direction direction = apply ? Direction::apply : Direction::restore;
  const auto outcome =
      _run_hidden(powershell_command(lso_set_script(direction)), std::chrono::seconds(15));
  if (!outcome) {
    logger()->error(
        "{}{}", apply ? "LSO disable failed: " : "LSO restore failed: ", run_failure_text(outcome));
    return false;
  }
  // The cmdlets word a refusal in the display language, and not always as "denied": for a
  // standard user any failure goes to the elevated batch.
  const auto errors = utils::trim(outcome.output->err);
  const bool failed = outcome.output->exit_code != 0 || !errors.empty();
  if (failed && !_is_admin()) {
    _queue_elevated_ps(lso_elevated_script(direction));
  } else if (failed) {
    logger()->warn("{}{}", apply ? "LSO disable had issues: " : "LSO restore had issues: ", errors);
  }
  logger()->info(apply ? "Large Send Offload disabled" : "Large Send Offload restored");
  return true;
}

bool Torvane::_disable_lso() { return _set_lso(true); }
bool Torvane::_restore_lso() { return _set_lso(false); }

bool Torvane::_is_lso_disabled() {
  const auto outcome =
      _run_hidden(powershell_command(std::string(kLsoProbeScript)), std::chrono::seconds(15));
  if (!outcome) return false;
  const std::string output = utils::ascii_lower(utils::trim(outcome.output->out));
  if (output.empty() || output.find("nolso") != std::string::npos) {
    logger()->info("No LSO properties found on physical network adapters");
    return true;
  }
  int disabled = 0;
  int enabled = 0;
  for (const auto line : nonempty_lines(output)) {
    disabled += reads_zero(line);
    enabled += line == "1" || line == "{1}";
  }
  return disabled > 0 && enabled == 0;
}

// LLMNR and NetBIOS.

bool Torvane::_disable_llmnr_netbios() {
  (void)_write_registry(HKLM, kDnsClientPolicy, "EnableMulticast", std::int64_t{0}, RegType::dword);
  const auto interfaces = windows_.registry().subkeys(HKLM, kNetbtInterfaces);
  if (!interfaces.ok()) {
    logger()->warn("NetBIOS disable warning: {}", platform::to_string(interfaces.status));
  }
  for (const auto& name : interfaces.value) {
    (void)_write_registry(HKLM, fmt::format("{}\\{}", kNetbtInterfaces, name), "NetbiosOptions",
                          std::int64_t{2}, RegType::dword);
  }
  logger()->info("LLMNR and NetBIOS disabled");
  return true;
}

bool Torvane::_restore_llmnr_netbios() {
  (void)_delete_registry_value(HKLM, kDnsClientPolicy, "EnableMulticast");
  const auto interfaces = windows_.registry().subkeys(HKLM, kNetbtInterfaces);
  for (const auto& name : interfaces.value) {
    (void)_write_registry(HKLM, fmt::format("{}\\{}", kNetbtInterfaces, name), "NetbiosOptions",
                          std::int64_t{0}, RegType::dword);
  }
  logger()->info("LLMNR and NetBIOS restored");
  return true;
}

bool Torvane::_is_llmnr_netbios_disabled() {
  const auto value =
      utils::read_registry(windows_.registry(), HKLM, kDnsClientPolicy, "EnableMulticast");
  return value && value->as<std::uint32_t>() == 0u;
}

// MMCSS.

bool Torvane::_optimize_mmcss() {
  const bool ok = _write_registry(HKLM, kSystemProfile, "SystemResponsiveness", std::int64_t{0},
                                  RegType::dword);
  if (ok) {
    logger()->info("MMCSS optimized for gaming (SystemResponsiveness=0)");
  } else {
    logger()->error("MMCSS optimization failed");
  }
  return ok;
}

bool Torvane::_restore_mmcss() {
  const bool ok = _write_registry(HKLM, kSystemProfile, "SystemResponsiveness", std::int64_t{20},
                                  RegType::dword);
  if (ok) {
    logger()->info("MMCSS restored to defaults");
  } else {
    logger()->error("MMCSS restore failed");
  }
  return ok;
}

bool Torvane::_is_mmcss_optimized() {
  const auto value =
      utils::read_registry(windows_.registry(), HKLM, kSystemProfile, "SystemResponsiveness");
  const auto number = value ? value->as<std::uint32_t>() : std::nullopt;
  const bool is_optimized = number == 0u;
  logger()->info("MMCSS SystemResponsiveness: {}, optimized: {}",
                 number ? std::to_string(*number) : "None", py_bool(is_optimized));
  return is_optimized;
}

}  // namespace optimizers

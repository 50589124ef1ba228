// The gaming DNS: a latency benchmark of five public resolvers, setting the chosen pair on every
// connected adapter, and restoring the DHCP-assigned servers.
#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "optimizers/child_runs.h"
#include "optimizers/network_scripts.h"
#include "optimizers/optimizer.h"
#include "optimizers/tool_output.h"
#include "utils/encoding.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

struct DnsProvider {
  std::string_view key;
  std::string_view benchmark_address;
  std::string_view primary;
  std::string_view secondary;
};

// Benchmark order, which also breaks ties.
constexpr std::array<DnsProvider, 5> kProviders = {{
    {"cloudflare", "1.1.1.1", "1.1.1.1", "1.0.0.1"},
    {"cloudflare_gaming", "1.1.1.2", "1.1.1.2", "1.0.0.2"},
    {"google", "8.8.8.8", "8.8.8.8", "8.8.4.4"},
    {"quad9", "9.9.9.9", "9.9.9.9", "149.112.112.112"},
    {"opendns", "208.67.222.222", "208.67.222.222", "208.67.220.220"},
}};

// Identifier 0x1234, recursion desired, one question: the root, type A, class IN.
constexpr std::array<std::uint8_t, 17> kLatencyQuery = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01,
                                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                        0x00, 0x00, 0x01, 0x00, 0x01};

constexpr std::uint16_t kDnsPort = 53;
constexpr std::chrono::seconds kTryTimeout{2};
constexpr int kTries = 3;
constexpr double kNoAnswer = 9999.0;

// A provider outside the table takes Cloudflare's pair.
const DnsProvider& provider_of(std::string_view key) {
  const auto it = std::ranges::find(kProviders, key, &DnsProvider::key);
  return it != kProviders.end() ? *it : kProviders.front();
}

// Rounded to one decimal, exact halves of the binary value to even.
double round_one_decimal(double value) {
  std::array<char, 64> text{};
  const auto printed =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 1);
  double rounded = value;
  std::from_chars(text.data(), printed.ptr, rounded);
  return rounded;
}

std::string milliseconds_text(double latency) { return fmt::format("{:.1f}ms", latency); }

std::string latency_text(double latency) {
  return latency >= kNoAnswer ? "timeout" : milliseconds_text(latency);
}

void report(const ProgressCallback& callback, const std::string& text, int percent) {
  if (callback) callback(text, percent);
}

// The adapter name as the batch file must carry it to netsh: quoted, percent signs doubled.
// Absent for a name with a double quote, which no quoting can carry.
std::optional<std::string> batch_adapter_name(std::string_view name) {
  if (name.find('"') != std::string_view::npos) return std::nullopt;
  std::string quoted = "\"";
  for (const char c : name) {
    quoted.push_back(c);
    if (c == '%') quoted.push_back('%');
  }
  return quoted + "\"";
}

bool succeeded(const platform::RunOutcome& outcome) {
  return outcome && outcome.output->exit_code == 0;
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>> Torvane::DNS_PROVIDER_LABELS = {
    {"cloudflare", "Cloudflare"}, {"cloudflare_gaming", "CF Gaming"},
    {"google", "Google"},         {"quad9", "Quad9"},
    {"opendns", "OpenDNS"},
};

std::string Torvane::dns_provider_label(std::string_view provider) {
  for (const auto& [key, label] : DNS_PROVIDER_LABELS) {
    if (key == provider) return std::string(label);
  }
  return std::string(provider);
}

std::vector<DnsBenchmarkEntry> Torvane::_benchmark_dns() {
  const bool in_run = in_action_run();
  const ProgressCallback progress = in_run ? _progress_callback : ProgressCallback{};
  const int percent = in_run ? _current_progress : 0;
  const auto slot = in_run ? _dns_benchmark_callback : decltype(_dns_benchmark_callback){};
  std::vector<DnsBenchmarkEntry> results;
  for (const auto& provider : kProviders) {
    const std::string label = dns_provider_label(provider.key);
    const std::string address(provider.benchmark_address);
    report(progress, fmt::format("Testing DNS: {} ({})...", label, address), percent);
    double total = 0;
    for (int i = 0; i < kTries; ++i) {
      const auto round_trip =
          windows_.network().udp_round_trip(address, kDnsPort, kLatencyQuery, kTryTimeout);
      total +=
          round_trip ? std::chrono::duration<double, std::milli>(*round_trip).count() : kNoAnswer;
    }
    const double latency = round_one_decimal(total / kTries);
    logger()->info("DNS benchmark {} ({}): {:.1f}ms", provider.key, address, latency);
    if (slot) slot(std::string(provider.key), label, address, latency_text(latency), false);
    report(progress, fmt::format("DNS: {} ({}) = {}", label, address, latency_text(latency)),
           percent);
    results.push_back({std::string(provider.key), latency});
  }
  std::ranges::stable_sort(results, {}, &DnsBenchmarkEntry::latency);
  if (in_run) _dns_benchmark_results = results;
  return results;
}

std::optional<std::vector<std::string>> Torvane::_list_connected_adapters(std::string& error) {
  const auto outcome =
      _run_hidden(powershell_command(std::string(kUpAdaptersScript)), TIMEOUT_MEDIUM);
  if (!outcome) {
    error = run_failure_text(outcome);
    return std::nullopt;
  }
  // The script prints UTF-8; a name that is not valid UTF-8 could only reach netsh garbled.
  std::vector<std::string> skipped;
  auto names = utf8_lines(outcome.output->out, skipped);
  for (const auto& name : skipped) {
    logger()->warn("Adapter name skipped, not valid UTF-8: {}", utils::escape_non_ascii(name));
  }
  return names;
}

bool Torvane::_set_gaming_dns(const std::string& provider) {
  std::string chosen = provider;
  if (provider == "best") {
    const auto results = _benchmark_dns();
    const DnsBenchmarkEntry best = results.front();
    const std::string label = dns_provider_label(best.provider);
    logger()->info("Best DNS auto-selected: {} ({:.1f}ms)", best.provider, best.latency);
    if (in_action_run()) {
      _dns_selected = DnsSelected{best.provider, label, best.latency};
      if (_dns_benchmark_callback) {
        _dns_benchmark_callback(best.provider, label, std::nullopt, milliseconds_text(best.latency),
                                true);
      }
      report(_progress_callback,
             fmt::format("Best DNS: {} ({:.1f}ms) - Applying...", label, best.latency),
             _current_progress);
    }
    chosen = best.provider;
  }
  const DnsProvider& pair = provider_of(chosen);
  const std::string primary(pair.primary);
  const std::string secondary(pair.secondary);

  std::string error;
  const auto adapters = _list_connected_adapters(error);
  if (!adapters) {
    logger()->error("Gaming DNS setup failed: {}", error);
    return false;
  }
  if (adapters->empty()) {
    logger()->warn("No active network adapters found");
    return false;
  }

  int set_count = 0;
  bool needs_elevation = false;
  for (const auto& adapter : *adapters) {
    const auto set = _run_hidden(
        {"netsh", "interface", "ip", "set", "dns", "name=" + adapter, "static", primary},
        TIMEOUT_MEDIUM);
    const auto add = _run_hidden(
        {"netsh", "interface", "ip", "add", "dns", "name=" + adapter, secondary, "index=2"},
        TIMEOUT_MEDIUM);
    if (!set || !add) {
      logger()->warn("Failed to set DNS on {}: {}", adapter, run_failure_text(!set ? set : add));
      needs_elevation = true;
    } else if (succeeded(set) && succeeded(add)) {
      logger()->info("DNS set to {} ({}, {}) on {}", chosen, primary, secondary, adapter);
      ++set_count;
    } else {
      needs_elevation = true;
    }
  }

  if (needs_elevation && !_is_admin()) {
    for (const auto& adapter : *adapters) {
      const auto name = batch_adapter_name(adapter);
      if (!name) continue;
      _queue_elevated_cmd(
          fmt::format("netsh interface ip set dns name={} static {}", *name, primary));
      _queue_elevated_cmd(
          fmt::format("netsh interface ip add dns name={} {} index=2", *name, secondary));
    }
    _queue_elevated_cmd("ipconfig /flushdns");
    return true;
  }
  const auto flush = _run_hidden({"ipconfig", "/flushdns"}, TIMEOUT_MEDIUM);
  if (!flush) {
    logger()->error("Gaming DNS setup failed: {}", run_failure_text(flush));
    return false;
  }
  return set_count > 0;
}

bool Torvane::_restore_auto_dns() {
  std::string error;
  const auto adapters = _list_connected_adapters(error);
  if (!adapters) {
    logger()->error("DNS restore failed: {}", error);
    return false;
  }
  bool needs_elevation = false;
  for (const auto& adapter : *adapters) {
    const auto outcome = _run_hidden(
        {"netsh", "interface", "ip", "set", "dns", "name=" + adapter, "dhcp"}, TIMEOUT_MEDIUM);
    if (!outcome) {
      logger()->error("DNS restore failed: {}", run_failure_text(outcome));
      return false;
    }
    if (outcome.output->exit_code != 0) {
      logger()->warn("DNS restore needs elevation for {}", adapter);
      needs_elevation = true;
    } else {
      logger()->info("DNS restored to automatic on {}", adapter);
    }
  }
  if (needs_elevation && !_is_admin()) {
    for (const auto& adapter : *adapters) {
      if (const auto name = batch_adapter_name(adapter)) {
        _queue_elevated_cmd(fmt::format("netsh interface ip set dns name={} dhcp", *name));
      }
    }
    _queue_elevated_cmd("ipconfig /flushdns");
    return true;
  }
  const auto flush = _run_hidden({"ipconfig", "/flushdns"}, TIMEOUT_MEDIUM);
  if (!flush) {
    logger()->error("DNS restore failed: {}", run_failure_text(flush));
    return false;
  }
  return true;
}

std::optional<std::string> Torvane::_current_dns_server() {
  const auto outcome =
      _run_hidden(powershell_command(std::string(kDnsProbeScript)), TIMEOUT_MEDIUM);
  if (!outcome) return std::nullopt;
  return std::string(utils::trim(outcome.output->out));
}

bool Torvane::_is_gaming_dns_set() {
  const auto dns = _current_dns_server();
  if (!dns) return false;
  const bool is_gaming =
      std::ranges::find(kProviders, *dns, &DnsProvider::primary) != kProviders.end();
  logger()->info("Current DNS: {}, Gaming DNS: {}", *dns, is_gaming ? "True" : "False");
  return is_gaming;
}

bool Torvane::_is_provider_dns_set(const std::string& provider) {
  const auto dns = _current_dns_server();
  return dns && *dns == provider_of(provider).primary;
}

}  // namespace optimizers

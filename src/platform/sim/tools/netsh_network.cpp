// netsh int tcp (the TCP/IP globals, heuristics and the congestion provider of the Internet
// template) and netsh interface ip (the DNS servers of one adapter). Changes need
// administrator rights.
#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/network_tools.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

using Words = std::vector<std::string>;

constexpr std::string_view kElevationRequired =
    "The requested operation requires elevation (Run as administrator).\r\n\r\n";
constexpr std::string_view kNoSuchInterface =
    "The filename, directory name, or volume label syntax is incorrect.\r\n\r\n";
constexpr std::string_view kOk = "Ok.\r\n\r\n";

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool word_is(const Words& words, std::size_t i, std::initializer_list<std::string_view> options) {
  if (i >= words.size()) return false;
  return std::ranges::any_of(options, [&](std::string_view o) { return iequals(o, words[i]); });
}

Execution not_found(const Words& words) {
  std::string line = "netsh";
  for (const auto& word : words) line += " " + word;
  return finished(1, fmt::format("The following command was not found: {}.\r\n", line));
}

// "key=value" split at the first "=".
std::optional<std::pair<std::string, std::string>> assignment(std::string_view word) {
  const auto equals = word.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::pair{to_lower(word.substr(0, equals)), std::string(word.substr(equals + 1))};
}

bool is_ipv4(std::string_view text) {
  const auto parts = split(text, '.');
  if (parts.size() != 4) return false;
  return std::ranges::all_of(parts, [](const std::string& part) {
    int value = -1;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    return !part.empty() && part.size() <= 3 && ec == std::errc() &&
           end == part.data() + part.size() && value >= 0 && value <= 255;
  });
}

struct GlobalSetting {
  std::string_view key;
  std::string TcpGlobals::*field;
  std::array<std::string_view, 5> words;  // accepted values
  std::string_view default_word;          // what "default" stands for
};

const std::array<GlobalSetting, 4> kGlobals = {{
    {"autotuninglevel",
     &TcpGlobals::autotuning,
     {"disabled", "highlyrestricted", "restricted", "normal", "experimental"},
     "normal"},
    {"timestamps", &TcpGlobals::timestamps, {"enabled", "disabled"}, "disabled"},
    {"ecncapability", &TcpGlobals::ecn, {"enabled", "disabled"}, "disabled"},
    {"rss", &TcpGlobals::rss, {"enabled", "disabled"}, "enabled"},
}};

std::optional<std::string> accepted(const GlobalSetting& setting, std::string_view value) {
  if (iequals(value, "default")) return std::string(setting.default_word);
  for (const auto word : setting.words) {
    if (!word.empty() && iequals(word, value)) return std::string(word);
  }
  return std::nullopt;
}

Execution set_global(const Session& session, const Words& words, std::size_t from) {
  if (from >= words.size()) return not_found(words);
  std::vector<std::pair<std::string TcpGlobals::*, std::string>> changes;
  for (std::size_t i = from; i < words.size(); ++i) {
    const auto pair = assignment(words[i]);
    const auto setting =
        pair ? std::ranges::find(kGlobals, pair->first, &GlobalSetting::key) : kGlobals.end();
    if (setting == kGlobals.end()) return not_found(words);
    const auto value = accepted(*setting, pair->second);
    if (!value) return finished(1, "The parameter is incorrect.\r\n\r\n");
    changes.emplace_back(setting->field, *value);
  }
  if (!session.admin) return finished(1, std::string(kElevationRequired));
  session.parts.network.update_tcp([&](TcpGlobals& globals) {
    for (const auto& [field, value] : changes) globals.*field = value;
  });
  return finished(0, std::string(kOk));
}

Execution set_heuristics(const Session& session, const Words& words, std::size_t from) {
  if (from + 1 != words.size() || !word_is(words, from, {"enabled", "disabled", "default"})) {
    return finished(1, "The parameter is incorrect.\r\n\r\n");
  }
  if (!session.admin) return finished(1, std::string(kElevationRequired));
  const std::string value = iequals(words[from], "enabled") ? "enabled" : "disabled";
  session.parts.network.update_tcp([&](TcpGlobals& globals) { globals.heuristics = value; });
  return finished(0, std::string(kOk));
}

constexpr std::array<std::string_view, 6> kCongestionProviders = {"ctcp",    "dctcp", "cubic",
                                                                  "newreno", "bbr2",  "default"};

Execution set_supplemental(const Session& session, const Words& words, std::size_t from) {
  std::optional<std::string> template_name;
  std::optional<std::string> provider;
  for (std::size_t i = from; i < words.size(); ++i) {
    const auto pair = assignment(words[i]);
    if (!pair) return finished(1, "The parameter is incorrect.\r\n\r\n");
    if (pair->first == "template") template_name = pair->second;
    if (pair->first == "congestionprovider") provider = to_lower(pair->second);
  }
  const bool known_provider =
      provider && std::ranges::find(kCongestionProviders, *provider) != kCongestionProviders.end();
  if (!template_name || !known_provider) return finished(1, "The parameter is incorrect.\r\n\r\n");
  if (!session.admin) return finished(1, std::string(kElevationRequired));
  if (iequals(*template_name, "internet")) {
    const std::string shown = *provider == "default" ? "CUBIC" : to_upper(*provider);
    session.parts.network.update_tcp(
        [&](TcpGlobals& globals) { globals.congestion_provider = shown; });
  }
  return finished(0, std::string(kOk));
}

// The simulator has this table in English only; other display languages note a fallback.
Execution show_global(const Session& session) {
  if (display_language(session) != ToolLanguage::english) {
    note_language_fallback(session, "netsh int tcp show global");
  }
  const TcpGlobals tcp = session.parts.network.tcp();
  const auto line = [](std::string_view label, std::string_view value) {
    return fmt::format("{:<36}: {}\r\n", label, value);
  };
  std::string out = "\r\nQuerying active state...\r\n\r\nTCP Global Parameters\r\n";
  out += "----------------------------------------------\r\n";
  out += line("Receive-Side Scaling State", tcp.rss);
  out += line("Receive Window Auto-Tuning Level", tcp.autotuning);
  out += line("Add-On Congestion Control Provider", "default");
  out += line("ECN Capability", tcp.ecn);
  out += line("RFC 1323 Timestamps", tcp.timestamps);
  out += line("Initial RTO", "1000");
  out += line("Receive Segment Coalescing State", "enabled");
  out += line("Non Sack Rtt Resiliency", "disabled");
  out += line("Max SYN Retransmissions", "4");
  out += line("Fast Open", "enabled");
  out += line("Fast Open Fallback", "enabled");
  out += line("HyStart", "enabled");
  out += line("Pacing Profile", "off");
  return finished(0, out + "\r\n");
}

Execution run_tcp(const Session& session, const Words& words) {
  // words[0] int|interface, words[1] tcp
  if (word_is(words, 2, {"show"}) && word_is(words, 3, {"global"}) && words.size() == 4) {
    return show_global(session);
  }
  if (!word_is(words, 2, {"set"})) return not_found(words);
  if (word_is(words, 3, {"global"})) return set_global(session, words, 4);
  if (word_is(words, 3, {"heuristics"})) return set_heuristics(session, words, 4);
  if (word_is(words, 3, {"supplemental"})) return set_supplemental(session, words, 4);
  return not_found(words);
}

struct DnsArguments {
  std::string name;
  std::vector<std::string> rest;  // the words after the name
};

// "name=X" (or the name alone) and what follows it.
std::optional<DnsArguments> dns_arguments(const Words& words, std::size_t from) {
  if (from >= words.size()) return std::nullopt;
  DnsArguments args;
  const auto pair = assignment(words[from]);
  args.name = pair && pair->first == "name" ? pair->second : words[from];
  args.rest.assign(words.begin() + static_cast<std::ptrdiff_t>(from) + 1, words.end());
  return args;
}

Execution set_dns(const Session& session, const DnsArguments& args) {
  const bool dhcp = args.rest.size() == 1 && iequals(args.rest[0], "dhcp");
  const bool is_static = !args.rest.empty() && iequals(args.rest[0], "static") &&
                         (args.rest.size() == 2 || args.rest.size() == 3);
  if (!dhcp && !is_static) return finished(1, "The parameter is incorrect.\r\n\r\n");
  if (is_static && !is_ipv4(args.rest[1])) {
    return finished(1, fmt::format("Invalid address parameter ({}). It should be a valid IPv4 "
                                   "address.\r\n\r\n",
                                   args.rest[1]));
  }
  if (!session.admin) return finished(1, std::string(kElevationRequired));
  const bool found = session.parts.network.update_adapter(args.name, [&](NetworkAdapter& a) {
    a.dhcp_dns = dhcp;
    a.static_servers = dhcp ? std::vector<std::string>{} : std::vector<std::string>{args.rest[1]};
  });
  if (!found) return finished(1, std::string(kNoSuchInterface));
  return finished(0, "\r\n");
}

Execution add_dns(const Session& session, const DnsArguments& args) {
  if (args.rest.empty() || !is_ipv4(args.rest[0])) {
    return finished(1, "The parameter is incorrect.\r\n\r\n");
  }
  std::size_t index = 0;  // 0: at the end
  for (std::size_t i = 1; i < args.rest.size(); ++i) {
    const auto pair = assignment(args.rest[i]);
    if (!pair || pair->first != "index") return finished(1, "The parameter is incorrect.\r\n\r\n");
    std::from_chars(pair->second.data(), pair->second.data() + pair->second.size(), index);
  }
  if (!session.admin) return finished(1, std::string(kElevationRequired));
  bool duplicate = false;
  const bool found = session.parts.network.update_adapter(args.name, [&](NetworkAdapter& a) {
    if (a.dhcp_dns) {
      a.dhcp_dns = false;
      a.static_servers.clear();
    }
    auto& servers = a.static_servers;
    if (std::ranges::find(servers, args.rest[0]) != servers.end()) {
      duplicate = true;
      return;
    }
    const std::size_t at = index == 0 ? servers.size() : std::min(index - 1, servers.size());
    servers.insert(servers.begin() + static_cast<std::ptrdiff_t>(at), args.rest[0]);
  });
  if (!found) return finished(1, std::string(kNoSuchInterface));
  if (duplicate) return finished(1, "The object already exists.\r\n\r\n");
  return finished(0, "\r\n");
}

}  // namespace

std::optional<Execution> run_netsh_network(const Session& session, const Words& words) {
  if (!word_is(words, 0, {"int", "interface"})) return std::nullopt;
  if (word_is(words, 1, {"tcp"})) return run_tcp(session, words);
  if (!word_is(words, 1, {"ip", "ipv4"})) return std::nullopt;
  const bool set = word_is(words, 2, {"set"});
  const bool add = word_is(words, 2, {"add"});
  if ((!set && !add) || !word_is(words, 3, {"dns", "dnsservers"})) return std::nullopt;
  const auto args = dns_arguments(words, 4);
  if (!args) return finished(1, "The parameter is incorrect.\r\n\r\n");
  return set ? set_dns(session, *args) : add_dns(session, *args);
}

}  // namespace sim

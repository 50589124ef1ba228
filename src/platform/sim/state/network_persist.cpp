/*
 * Converts the network state and the app package state to JSON and applies such JSON to the
 * running simulation. The two halves are independent and share only the error handling: conversion
 * errors of the JSON library are caught in small readers that return an empty optional, and the
 * apply functions then skip that piece. Each piece is applied by its own setter call, so a load is
 * not one atomic step.
 */
#include "platform/sim/state/network_persist.h"

#include <nlohmann/json.hpp>

#include "platform/sim/parts.h"

namespace sim {
namespace {

using nlohmann::json;

json adapter_json(const NetworkAdapter& a) {
  json properties = json::array();
  for (const auto& p : a.properties)
    properties.push_back({{"keyword", p.keyword}, {"value", p.value}});
  return {{"name", a.name},
          {"description", a.description},
          {"guid", a.guid},
          {"if_index", a.if_index},
          {"up", a.up},
          {"virtual", a.virtual_adapter},
          {"dhcp_dns", a.dhcp_dns},
          {"dhcp_servers", a.dhcp_servers},
          {"static_servers", a.static_servers},
          {"properties", std::move(properties)}};
}

// Absent for a row of a wrong form.
std::optional<NetworkAdapter> adapter_of(const json& row) {
  // at throws on a missing key and get on a wrong type, and both errors derive from
  // json::exception. One bad field therefore rejects the whole row instead of leaving an adapter
  // half filled with defaults.
  try {
    NetworkAdapter a;
    a.name = row.at("name").get<std::string>();
    a.description = row.at("description").get<std::string>();
    a.guid = row.at("guid").get<std::string>();
    a.if_index = row.at("if_index").get<std::uint32_t>();
    a.up = row.at("up").get<bool>();
    a.virtual_adapter = row.at("virtual").get<bool>();
    a.dhcp_dns = row.at("dhcp_dns").get<bool>();
    a.dhcp_servers = row.at("dhcp_servers").get<std::vector<std::string>>();
    a.static_servers = row.at("static_servers").get<std::vector<std::string>>();
    for (const auto& p : row.at("properties")) {
      a.properties.push_back(
          {p.at("keyword").get<std::string>(), p.at("value").get<std::string>()});
    }
    return a;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::optional<TcpGlobals> tcp_of(const json& row) {
  try {
    // The values are matched by position, so their order must follow the fields of TcpGlobals. All
    // six are strings, and the compiler would not notice two that were swapped.
    return TcpGlobals{
        row.at("rss").get<std::string>(),        row.at("autotuning").get<std::string>(),
        row.at("ecn").get<std::string>(),        row.at("timestamps").get<std::string>(),
        row.at("heuristics").get<std::string>(), row.at("congestion_provider").get<std::string>()};
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

template <class T>
std::optional<T> value_of(const json& state, const char* key) {
  // Covers a missing key, a value of the wrong type and a wrong element inside a list: one number
  // among the package names makes the whole list absent.
  try {
    return state.at(key).get<T>();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

json network_json(const Parts& parts) {
  json adapters = json::array();
  for (const auto& adapter : parts.network.adapters()) adapters.push_back(adapter_json(adapter));
  const TcpGlobals tcp = parts.network.tcp();
  json resolvers = json::object();
  for (const auto& [address, latency] : parts.network.resolvers()) {
    // Null stands for a resolver that never answers, which keeps it apart from a latency of 0;
    // otherwise the number is in milliseconds.
    resolvers[address] = latency ? json(latency->count()) : json(nullptr);
  }
  return {{"adapters", std::move(adapters)},
          {"tcp",
           {{"rss", tcp.rss},
            {"autotuning", tcp.autotuning},
            {"ecn", tcp.ecn},
            {"timestamps", tcp.timestamps},
            {"heuristics", tcp.heuristics},
            {"congestion_provider", tcp.congestion_provider}}},
          {"resolvers", std::move(resolvers)}};
}

void apply_network(const json& state, Parts& parts) {
  if (!state.is_object()) return;
  if (const auto rows = state.find("adapters"); rows != state.end() && rows->is_array()) {
    std::vector<NetworkAdapter> adapters;
    for (const auto& row : *rows) {
      // A bad row is skipped and the good ones still form the new list, so three rows with one bad
      // leave two adapters. An empty array removes all adapters.
      if (auto adapter = adapter_of(row)) adapters.push_back(std::move(*adapter));
    }
    parts.network.set_adapters(std::move(adapters));
  }
  if (const auto tcp = state.find("tcp"); tcp != state.end()) {
    // The globals change together or not at all: one missing word keeps the present six.
    if (auto globals = tcp_of(*tcp)) parts.network.set_tcp(std::move(*globals));
  }
  if (const auto resolvers = state.find("resolvers");
      resolvers != state.end() && resolvers->is_object()) {
    for (const auto& [address, latency] : resolvers->items()) {
      // Null makes the address silent. A latency that is neither null nor an unsigned number, such
      // as -5 or a text, is skipped, and that address keeps what it had.
      if (latency.is_null()) {
        parts.network.set_resolver(address, std::nullopt);
      } else if (latency.is_number_unsigned()) {
        parts.network.set_resolver(address, std::chrono::milliseconds(latency.get<std::int64_t>()));
      }
    }
  }
}

json apps_json(const Parts& parts) {
  // Scripted winget outcomes are not written, so loading neither restores nor clears them.
  return {{"provisioned", parts.apps.provisioned()},
          {"other_users", parts.apps.other_users()},
          {"catalogue", parts.apps.catalogue()}};
}

void apply_apps(const json& state, Parts& parts) {
  if (!state.is_object()) return;
  // Each of the three parts is optional: a state with only a catalogue leaves both package sets
  // alone, while an empty array empties its set.
  if (auto provisioned = value_of<std::set<std::string>>(state, "provisioned")) {
    parts.apps.set_provisioned(std::move(*provisioned));
  }
  if (auto others = value_of<std::set<std::string>>(state, "other_users")) {
    parts.apps.set_other_users(std::move(*others));
  }
  if (auto catalogue = value_of<std::map<std::string, std::string>>(state, "catalogue")) {
    parts.apps.set_catalogue(std::move(*catalogue));
  }
}

}  // namespace sim

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One advanced property of an adapter, as Get-NetAdapterAdvancedProperty shows it.
struct AdapterProperty {
  std::string keyword;  // the registry keyword, "*EEE"
  std::string value;    // the registry value, "1"

  bool operator==(const AdapterProperty&) const = default;
};

struct NetworkAdapter {
  std::string name;         // "Ethernet 2", as the user named it
  std::string description;  // the driver's interface description
  std::string guid;         // the interface GUID with braces, the key of its TCP/IP settings
  std::uint32_t if_index = 0;
  bool up = true;
  bool virtual_adapter = false;  // a hypervisor's or VPN's adapter, not a network card
  bool dhcp_dns = true;          // DNS servers assigned by DHCP (while connected)
  std::vector<std::string> dhcp_servers;
  std::vector<std::string> static_servers;
  std::vector<AdapterProperty> properties;

  // The IPv4 DNS servers in effect.
  [[nodiscard]] std::vector<std::string> dns_servers() const;
  [[nodiscard]] const AdapterProperty* property(std::string_view keyword) const;

  bool operator==(const NetworkAdapter&) const = default;
};

// The TCP/IP globals that netsh and the NetTCPSetting cmdlets share; words as netsh shows them.
struct TcpGlobals {
  std::string rss = "enabled";
  std::string autotuning = "normal";
  std::string ecn = "disabled";
  std::string timestamps = "disabled";
  std::string heuristics = "disabled";
  std::string congestion_provider = "CUBIC";  // of the Internet template

  bool operator==(const TcpGlobals&) const = default;
};

// A UDP datagram the program sent.
struct UdpQuery {
  std::string address;
  std::uint16_t port = 0;
  std::vector<std::uint8_t> payload;
};

// The adapters, the TCP/IP globals and the resolvers the PC reaches. Nothing leaves the
// machine: a resolver answers after its latency or stays silent.
class NetworkState {
 public:
  [[nodiscard]] std::vector<NetworkAdapter> adapters() const;
  void set_adapters(std::vector<NetworkAdapter> adapters);
  // Changes the adapter of that name (case-insensitive); false when there is none.
  bool update_adapter(std::string_view name, const std::function<void(NetworkAdapter&)>& change);

  [[nodiscard]] TcpGlobals tcp() const;
  void set_tcp(TcpGlobals globals);
  void update_tcp(const std::function<void(TcpGlobals&)>& change);

  // Absent latency: the resolver never answers. Addresses not set are silent too.
  void set_resolver(std::string address, std::optional<std::chrono::milliseconds> latency);
  [[nodiscard]] std::optional<std::chrono::milliseconds> resolver_latency(
      std::string_view address) const;
  [[nodiscard]] std::map<std::string, std::optional<std::chrono::milliseconds>> resolvers() const;

  void record(UdpQuery query);
  [[nodiscard]] std::vector<UdpQuery> queries() const;

 private:
  mutable std::mutex mutex_;  // guards the members below
  std::vector<NetworkAdapter> adapters_;
  TcpGlobals tcp_;
  std::map<std::string, std::optional<std::chrono::milliseconds>, std::less<>> resolvers_;
  std::vector<UdpQuery> queries_;
};

}  // namespace sim

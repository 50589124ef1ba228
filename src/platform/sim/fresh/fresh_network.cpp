#include "platform/sim/fresh/fresh_network.h"

#include <array>
#include <string>

#include "platform/sim/machine.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;
using std::chrono::milliseconds;

constexpr std::string_view kTcpipInterfaces =
    R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
constexpr std::string_view kNetbtInterfaces =
    R"(SYSTEM\CurrentControlSet\Services\NetBT\Parameters\Interfaces)";
constexpr std::string_view kRouter = "192.168.178.1";

std::vector<AdapterProperty> realtek_properties() {
  return {{"*EEE", "1"},
          {"*FlowControl", "3"},
          {"*InterruptModeration", "1"},
          {"*ReceiveBuffers", "512"},
          {"*TransmitBuffers", "128"},
          {"PowerSavingMode", "1"},
          {"EnableGreenEthernet", "1"},
          {"AdvancedEEE", "1"},
          {"GigaLite", "1"},
          {"*LsoV2IPv4", "1"},
          {"*LsoV2IPv6", "1"},
          {"*JumboPacket", "1514"}};
}

std::vector<NetworkAdapter> stock_adapters() {
  const std::vector<std::string> router{std::string(kRouter)};
  return {
      {"Ethernet",
       "Realtek PCIe 2.5GbE Family Controller",
       "{6D1C42A7-91E3-4B20-9C5A-2F8E1D3B7A40}",
       12,
       true,
       false,
       true,
       router,
       {},
       realtek_properties()},
      {"Wi-Fi",
       "Intel(R) Wi-Fi 6E AX210 160MHz",
       "{A3F0B7C2-5D14-4E8B-B1A9-7C2E6F903D15}",
       17,
       false,
       false,
       true,
       router,
       {},
       {{"*PacketCoalescing", "1"}, {"MIMOPowerSaveMode", "3"}, {"RoamingPreferredBandType", "0"}}},
      {"vEthernet (WSL)",
       "Hyper-V Virtual Ethernet Adapter",
       "{E81C2F4A-0B36-4D7E-9A52-3C6B1F8D0E27}",
       29,
       true,
       true,
       false,
       {},
       {"172.24.80.1"},
       {{"*LsoV2IPv4", "1"}, {"*LsoV2IPv6", "1"}}},
      {"Bluetooth Network Connection",
       "Bluetooth Device (Personal Area Network)",
       "{4B9D7E21-C3A8-4F60-8D15-E2A7B90C6F34}",
       8,
       false,
       false,
       true,
       {},
       {},
       {}},
  };
}

void add_interface_keys(Machine& machine, const NetworkAdapter& adapter) {
  auto& registry = machine.raw_registry();
  const std::string tcpip = std::string(kTcpipInterfaces) + "\\" + adapter.guid;
  (void)registry.write(Hive::local_machine, tcpip, "EnableDHCP",
                       RegValue::dword(adapter.dhcp_dns ? 1 : 0));
  (void)registry.write(Hive::local_machine, tcpip, "NameServer", RegValue::sz(""));
  if (adapter.up && adapter.dhcp_dns) {
    (void)registry.write(Hive::local_machine, tcpip, "DhcpNameServer",
                         RegValue::sz(std::string(kRouter)));
  }
  const std::string netbt = std::string(kNetbtInterfaces) + "\\Tcpip_" + adapter.guid;
  (void)registry.write(Hive::local_machine, netbt, "NetbiosOptions", RegValue::dword(0));
}

struct Resolver {
  std::string_view address;
  int latency_ms;
};

constexpr std::array<Resolver, 6> kResolvers = {{
    {"1.1.1.1", 14},
    {"1.1.1.2", 15},
    {"8.8.8.8", 19},
    {"9.9.9.9", 23},
    {"208.67.222.222", 31},
    {kRouter, 2},
}};

}  // namespace

void apply_fresh_network(Machine& machine) {
  auto& network = machine.network_state();
  const auto adapters = stock_adapters();
  network.set_adapters(adapters);
  network.set_tcp({});
  for (const auto& adapter : adapters) add_interface_keys(machine, adapter);
  for (const auto& resolver : kResolvers) {
    network.set_resolver(std::string(resolver.address), milliseconds(resolver.latency_ms));
  }
}

}  // namespace sim

#include "platform/sim/sim_network.h"

namespace sim {
namespace {

constexpr std::uint16_t kDnsPort = 53;

}  // namespace

std::optional<std::chrono::nanoseconds> SimNetwork::udp_round_trip(
    std::string_view address, std::uint16_t port, std::span<const std::uint8_t> payload,
    std::chrono::milliseconds timeout) {
  parts_.network.record({std::string(address), port, {payload.begin(), payload.end()}});
  const auto latency = port == kDnsPort ? parts_.network.resolver_latency(address) : std::nullopt;
  if (!latency || *latency > timeout) {
    parts_.time->sleeper->sleep_for(timeout);
    return std::nullopt;
  }
  parts_.time->sleeper->sleep_for(*latency);
  return *latency;
}

}  // namespace sim

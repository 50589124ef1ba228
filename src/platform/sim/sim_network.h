#pragma once

#include "platform/network.h"
#include "platform/sim/parts.h"

namespace sim {

// UDP as the simulated PC sees it: nothing leaves the machine. A resolver of the network state
// answers DNS (port 53) after its latency; every other destination stays silent.
class SimNetwork final : public platform::Network {
 public:
  explicit SimNetwork(Parts& parts) : parts_(parts) {}

  [[nodiscard]] std::optional<std::chrono::nanoseconds> udp_round_trip(
      std::string_view address, std::uint16_t port, std::span<const std::uint8_t> payload,
      std::chrono::milliseconds timeout) override;

 private:
  Parts& parts_;
};

}  // namespace sim

#pragma once

#include "platform/network.h"

namespace win32 {

// UDP through Winsock. Winsock is started once per process, on first use.
class Network final : public platform::Network {
 public:
  [[nodiscard]] std::optional<std::chrono::nanoseconds> udp_round_trip(
      std::string_view address, std::uint16_t port, std::span<const std::uint8_t> payload,
      std::chrono::milliseconds timeout) override;
};

}  // namespace win32

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The network, as far as the program sends anything itself.
class Network {
 public:
  virtual ~Network() = default;
  // Sends `payload` as one UDP datagram over IPv4 to `address` (dotted decimal) and `port`, from
  // a fresh socket, and waits up to `timeout` for any datagram in reply (its content is not
  // examined). Answers the time from just before the send to the reply; absent on a time-out or
  // any failure.
  [[nodiscard]] virtual std::optional<std::chrono::nanoseconds> udp_round_trip(
      std::string_view address, std::uint16_t port, std::span<const std::uint8_t> payload,
      std::chrono::milliseconds timeout) = 0;
};

}  // namespace platform

#include "platform/win32/network.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <string>

#include "platform/win32/handles.h"

namespace win32 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReplyBuffer = 512;

struct SocketTraits {
  using Handle = SOCKET;
  static Handle empty() noexcept { return INVALID_SOCKET; }
  static bool valid(Handle h) noexcept { return h != INVALID_SOCKET; }
  static void close(Handle h) noexcept { ::closesocket(h); }
};
using UniqueSocket = UniqueHandle<SocketTraits>;

// Winsock stays started for the life of the process once it started.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

std::optional<sockaddr_in> ipv4_endpoint(std::string_view address, std::uint16_t port) {
  const std::string text(address);
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(port);
  if (::inet_pton(AF_INET, text.c_str(), &endpoint.sin_addr) != 1) return std::nullopt;
  return endpoint;
}

// Waits for the socket to become readable until `deadline`; false on a time-out or failure.
bool wait_readable(SOCKET socket, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval wait{static_cast<long>(left.count() / 1000000),
               static_cast<long>(left.count() % 1000000)};
  return ::select(0, &readable, nullptr, nullptr, &wait) == 1;
}

}  // namespace

std::optional<std::chrono::nanoseconds> Network::udp_round_trip(
    std::string_view address, std::uint16_t port, std::span<const std::uint8_t> payload,
    std::chrono::milliseconds timeout) {
  const auto endpoint = ipv4_endpoint(address, port);
  if (!endpoint || !winsock_ready()) return std::nullopt;
  UniqueSocket socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (!socket) return std::nullopt;
  // Connected, so only the resolver's own replies arrive.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*endpoint), sizeof(*endpoint)) !=
      0) {
    return std::nullopt;
  }
  const auto start = Clock::now();
  const auto deadline = start + timeout;
  const int sent = ::send(socket.get(), reinterpret_cast<const char*>(payload.data()),
                          static_cast<int>(payload.size()), 0);
  if (sent != static_cast<int>(payload.size())) return std::nullopt;
  std::array<char, kReplyBuffer> reply{};
  if (!wait_readable(socket.get(), deadline)) return std::nullopt;
  const int received = ::recv(socket.get(), reply.data(), static_cast<int>(reply.size()), 0);
  // A datagram longer than the buffer is an answer all the same.
  if (received < 0 && ::WSAGetLastError() != WSAEMSGSIZE) return std::nullopt;
  return Clock::now() - start;
}

}  // namespace win32

// UDP round trips against resolvers this test runs itself on 127.0.0.1; nothing leaves the
// machine.
#include "platform/win32/network.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace win32 {
namespace {

using std::chrono::milliseconds;

constexpr std::array<std::uint8_t, 17> kQuery = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01,
                                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                 0x00, 0x00, 0x01, 0x00, 0x01};

// A UDP socket on 127.0.0.1 with a port of the system's choice. With a reply size it answers
// the first datagram with that many bytes; without, it stays silent.
class LoopbackResolver {
 public:
  explicit LoopbackResolver(std::optional<std::size_t> reply_size) {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, reply_size] { serve(reply_size); });
  }
  ~LoopbackResolver() {
    if (thread_.joinable()) thread_.join();
    ::closesocket(socket_);
    if (started_) ::WSACleanup();
  }

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // What arrived, once the resolver thread has ended.
  [[nodiscard]] const std::vector<std::uint8_t>& received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void serve(std::optional<std::size_t> reply_size) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval wait{3, 0};
    if (::select(0, &readable, nullptr, nullptr, &wait) != 1) return;
    std::array<char, 512> buffer{};
    sockaddr_in from{};
    int from_length = sizeof(from);
    const int n = ::recvfrom(socket_, buffer.data(), static_cast<int>(buffer.size()), 0,
                             reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n <= 0) return;
    received_.assign(buffer.begin(), buffer.begin() + n);
    if (!reply_size) return;
    const std::vector<char> reply(*reply_size, 'x');
    ::sendto(socket_, reply.data(), static_cast<int>(reply.size()), 0,
             reinterpret_cast<sockaddr*>(&from), from_length);
  }

  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::uint8_t> received_;
};

TEST(Win32Network, AnsweringResolverGivesTheRoundTripAndGetsThePayloadUnchanged) {
  LoopbackResolver resolver(12);
  Network network;
  const auto round_trip =
      network.udp_round_trip("127.0.0.1", resolver.port(), kQuery, milliseconds(2000));
  ASSERT_TRUE(round_trip.has_value());
  EXPECT_GE(round_trip->count(), 0);
  EXPECT_LT(*round_trip, milliseconds(2000));
  EXPECT_EQ(resolver.received(), std::vector<std::uint8_t>(kQuery.begin(), kQuery.end()));
}

TEST(Win32Network, ReplyLongerThanTheBufferIsAnAnswer) {
  LoopbackResolver resolver(1400);
  Network network;
  EXPECT_TRUE(network.udp_round_trip("127.0.0.1", resolver.port(), kQuery, milliseconds(2000)));
}

TEST(Win32Network, SilentResolverTimesOut) {
  LoopbackResolver resolver(std::nullopt);
  Network network;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(network.udp_round_trip("127.0.0.1", resolver.port(), kQuery, milliseconds(300)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(250));
  EXPECT_EQ(resolver.received().size(), kQuery.size());
}

TEST(Win32Network, AddressThatIsNoIpv4AddressFails) {
  Network network;
  for (const char* address : {"", "localhost", "1.1.1", "256.1.1.1", "::1"}) {
    EXPECT_FALSE(network.udp_round_trip(address, 53, kQuery, milliseconds(100))) << address;
  }
}

}  // namespace
}  // namespace win32

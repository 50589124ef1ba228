#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "email_marketing/hardware_id.h"
#include "platform/sim/machine.h"
#include "test_support/sandbox.h"
#include "utils/hardware_info.h"
#include "utils/sha256.h"

namespace {

TEST(Sha256, MatchesTheStandardDigestsAcrossBlockBoundaries) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(utils::sha256_hex(text), digest) << text;
}

class HardwareTest : public testing::Test {
 protected:
  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
};

TEST_F(HardwareTest, TheIdentifierHashesHostArchitectureAndAdapterAddress) {
  EXPECT_EQ(email_marketing::hardware_id_source(machine_->system(), sandbox_.path()),
            "GAMING-PC-AMD64-112394521950");
  EXPECT_EQ(email_marketing::get_hardware_id(machine_->system(), sandbox_.path()),
            "04912473d26a773111a142740bc5ae6dc4631b8ae44311ac313218e7c4e8b515");
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path() / email_marketing::kNodeFileName));
}

TEST_F(HardwareTest, WithoutAnAdapterAddressARandomStandInIsMadeOnceAndKept) {
  sim::Hardware hardware;
  hardware.mac_address = std::nullopt;
  machine_->set_hardware(hardware);
  const auto first = email_marketing::get_hardware_id(machine_->system(), sandbox_.path());
  EXPECT_EQ(email_marketing::get_hardware_id(machine_->system(), sandbox_.path()), first);

  std::ifstream kept(sandbox_.path() / email_marketing::kNodeFileName);
  std::uint64_t node = 0;
  ASSERT_TRUE(kept >> node);
  EXPECT_NE(node & (std::uint64_t{1} << 40), 0u);  // never a real adapter's address
  EXPECT_LT(node, std::uint64_t{1} << 48);

  // Another computer without an address does not share it.
  const test_support::Sandbox other;
  EXPECT_NE(email_marketing::get_hardware_id(machine_->system(), other.path()), first);
}

TEST_F(HardwareTest, SummaryComesFromWmiAndTheVersionWithFallbacks) {
  std::string error;
  const auto summary = utils::get_hardware_summary(*machine_, &error);
  ASSERT_TRUE(summary) << error;
  EXPECT_EQ(*summary, (utils::HardwareSummary{.cpu = "AMD Ryzen 7 5800X 8-Core Processor",
                                              .gpu = "NVIDIA GeForce RTX 3070",
                                              .ram_total_mb = 16384.0,
                                              .windows_version = "Windows 11",
                                              .windows_build = 22631}));

  sim::Hardware no_wmi;
  no_wmi.wmi_works = false;
  machine_->set_hardware(no_wmi);
  const auto fallback = utils::get_hardware_summary(*machine_, &error);
  ASSERT_TRUE(fallback) << error;
  EXPECT_EQ(fallback->cpu, "AMD64 Family 25 Model 33 Stepping 2, AuthenticAMD");
  EXPECT_EQ(fallback->gpu, "Unknown");
}

TEST(RamTotal, RoundsWholeMegabytesHalfToEven) {
  constexpr std::uint64_t kMiB = 1048576;
  EXPECT_EQ(utils::ram_total_mb(16 * 1024 * kMiB), 16384.0);
  EXPECT_EQ(utils::ram_total_mb(16 * 1024 * kMiB - 1), 16384.0);
  EXPECT_EQ(utils::ram_total_mb(kMiB + kMiB / 2), 2.0);
  EXPECT_EQ(utils::ram_total_mb(2 * kMiB + kMiB / 2), 2.0);
  EXPECT_EQ(utils::ram_total_mb(2 * kMiB + kMiB / 2 + 1), 3.0);
}

}  // namespace

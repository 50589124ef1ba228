#include "app/host_stats.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class FakeLoad final : public platform::SystemLoad {
 public:
  std::optional<platform::CpuTimes> cpu_times() override { return cpu; }
  std::optional<platform::MemoryLoad> memory() override { return mem; }
  std::optional<platform::DiskTraffic> disk_traffic() override { return disk; }
  std::optional<platform::DiskUsage> disk_usage(std::string_view) override { return {}; }

  std::optional<platform::CpuTimes> cpu;
  std::optional<platform::MemoryLoad> mem;
  std::optional<platform::DiskTraffic> disk;
};

class FakeClock final : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return at; }
  std::chrono::system_clock::time_point wall_now() override { return {}; }
  std::chrono::steady_clock::time_point at{std::chrono::hours(1)};
};

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(HostStats, FiguresSinceThePreviousReadingWithZeroAtTheFirst) {
  FakeLoad load;
  FakeClock clock;
  app::HostStats stats(load, clock);
  load.cpu = platform::CpuTimes{.idle = 1000, .total = 2000};
  load.mem = platform::MemoryLoad{.total_bytes = 3 * 1000 * kMiB, .available_bytes = 1000 * kMiB};
  load.disk = platform::DiskTraffic{.read_bytes = 0, .written_bytes = 0};
  const auto first = stats.read();
  EXPECT_EQ(first.cpu_percent, 0);
  EXPECT_EQ(first.disk_percent, 0);
  EXPECT_EQ(first.memory_percent, 66.7);
  EXPECT_EQ(first.gpu_percent, std::nullopt);

  load.cpu = platform::CpuTimes{.idle = 1075, .total = 2100};
  load.disk = platform::DiskTraffic{.read_bytes = 100 * kMiB, .written_bytes = 50 * kMiB};
  clock.at += 1s;
  const auto second = stats.read();
  EXPECT_DOUBLE_EQ(second.cpu_percent, 25.0);
  EXPECT_DOUBLE_EQ(second.disk_percent, 50.0) << "150 MiB/s of a full 300";

  load.disk = platform::DiskTraffic{.read_bytes = 700 * kMiB, .written_bytes = 50 * kMiB};
  clock.at += 1s;
  EXPECT_EQ(stats.read().disk_percent, 100) << "600 MiB/s reads as 100, not 200";
}

TEST(HostStats, SameClockTimeKeepsTheOlderDiskBaseline) {
  FakeLoad load;
  FakeClock clock;
  app::HostStats stats(load, clock);
  load.disk = platform::DiskTraffic{};
  (void)stats.read();
  load.disk = platform::DiskTraffic{.read_bytes = 300 * kMiB};
  EXPECT_EQ(stats.read().disk_percent, 0);
  clock.at += 2s;
  EXPECT_DOUBLE_EQ(stats.read().disk_percent, 50.0) << "measured from the first reading";
}

TEST(HostStats, UnreadableCountersGiveZeros) {
  FakeLoad load;
  FakeClock clock;
  app::HostStats stats(load, clock);
  const auto figures = stats.read();
  EXPECT_EQ(figures.cpu_percent, 0);
  EXPECT_EQ(figures.memory_percent, 0);
  EXPECT_EQ(figures.disk_percent, 0);
}

}  // namespace

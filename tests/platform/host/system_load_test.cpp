#include "platform/host/system_load.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/busy_threads.h"
#include "test_support/sandbox.h"

namespace {

using namespace std::chrono_literals;

// Readings of this Linux machine move when the test itself loads it.
TEST(HostSystemLoad, ProcessorTimeMovesUnderBusyThreads) {
  host::SystemLoad load;
  const auto before = load.cpu_times();
  ASSERT_TRUE(before);
  test_support::keep_processors_busy(4, 400ms);
  const auto after = load.cpu_times();
  ASSERT_TRUE(after);
  const auto total = after->total - before->total;
  const auto busy = total - (after->idle - before->idle);
  // Four threads busy for 0.4 s are at least 1.6 s of processor time, 160 ticks at 100 Hz;
  // allow for a loaded machine that runs them late.
  EXPECT_GT(busy, 80u);
}

TEST(HostSystemLoad, AvailableMemoryFallsWhileTheTestHoldsMemory) {
  host::SystemLoad load;
  constexpr std::size_t kHeld = std::size_t{768} << 20;
  const auto total = load.memory()->total_bytes;
  ASSERT_GT(total, 4 * kHeld) << "too little memory to test with";
  // Other programs allocate and free meanwhile: the drop must show in one of a few tries.
  bool dropped = false;
  for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
    const auto before = load.memory()->available_bytes;
    auto block = std::make_unique<char[]>(kHeld);
    // Touch every page through a volatile pointer, so the writes cannot be left out.
    volatile char* pages = block.get();
    for (std::size_t at = 0; at < kHeld; at += 4096) pages[at] = 1;
    const auto during = load.memory()->available_bytes;
    dropped = before > during && before - during > kHeld / 2;
  }
  EXPECT_TRUE(dropped);
}

TEST(HostSystemLoad, WrittenBytesGrowWhenTheTestWritesToDisk) {
  host::SystemLoad load;
  const auto before = load.disk_traffic();
  if (!before) GTEST_SKIP() << "this machine has no hardware-backed block device";
  test_support::Sandbox sandbox;
  const auto file = (sandbox.path() / "load.bin").string();
  constexpr std::size_t kBytes = std::size_t{64} << 20;
  {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> chunk(1 << 20, 'x');
    for (std::size_t written = 0; written < kBytes; written += chunk.size()) {
      ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  const auto after = load.disk_traffic();
  ASSERT_TRUE(after);
  EXPECT_GE(after->written_bytes - before->written_bytes, kBytes / 2);
}

TEST(HostSystemLoad, DriveFiguresAndNoGpuWithoutACard) {
  host::SystemLoad load;
  const auto disk = load.disk_usage("C:\\");
  ASSERT_TRUE(disk);
  EXPECT_GT(disk->total_bytes, 0u);
  EXPECT_LE(disk->free_bytes, disk->total_bytes);

  test_support::Sandbox drm;
  EXPECT_EQ(host::gpu_busy_percent(drm.path()), std::nullopt);
  for (const auto& [card, percent] : {std::pair{"card0", "12\n"}, std::pair{"card1", "47\n"}}) {
    std::filesystem::create_directories(drm.path() / card / "device");
    std::ofstream(drm.path() / card / "device" / "gpu_busy_percent") << percent;
  }
  std::filesystem::create_directories(drm.path() / "card2" / "device");  // reports nothing
  EXPECT_EQ(host::gpu_busy_percent(drm.path()), 47.0);
}

}  // namespace

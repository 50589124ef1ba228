#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Processor time of the whole machine since it started, in any one unit.
struct CpuTimes {
  std::uint64_t idle = 0;
  std::uint64_t total = 0;
};

struct MemoryLoad {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

// Bytes read from and written to all disks since the machine started.
struct DiskTraffic {
  std::uint64_t read_bytes = 0;
  std::uint64_t written_bytes = 0;
};

// The size of a drive and what is free on it.
struct DiskUsage {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
};

// The machine's live load counters; each answers absent when it cannot be read.
class SystemLoad {
 public:
  virtual ~SystemLoad() = default;
  [[nodiscard]] virtual std::optional<CpuTimes> cpu_times() = 0;
  [[nodiscard]] virtual std::optional<MemoryLoad> memory() = 0;
  [[nodiscard]] virtual std::optional<DiskTraffic> disk_traffic() = 0;
  // The drive whose root is `root` ("C:\").
  [[nodiscard]] virtual std::optional<DiskUsage> disk_usage(std::string_view root) = 0;
};

}  // namespace platform

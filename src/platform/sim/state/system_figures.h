#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_load.h"
#include "platform/wmi.h"

namespace sim {

// The live figures of the simulated PC that no program changes: the load counters, drive C:,
// what nvidia-smi and WMI's GPU engine counters report. An absent figure cannot be read. They
// are not kept in the state file.
class SystemFigures {
 public:
  [[nodiscard]] std::optional<platform::CpuTimes> cpu_times() const;
  void set_cpu_times(std::optional<platform::CpuTimes> times);
  // Memory available; the total is the machine's physical memory.
  [[nodiscard]] std::optional<std::uint64_t> available_memory() const;
  void set_available_memory(std::optional<std::uint64_t> bytes);
  [[nodiscard]] std::optional<platform::DiskTraffic> disk_traffic() const;
  void set_disk_traffic(std::optional<platform::DiskTraffic> traffic);
  [[nodiscard]] std::optional<platform::DiskUsage> drive_c() const;
  void set_drive_c(std::optional<platform::DiskUsage> usage);
  // What nvidia-smi reports as the GPU's use; absent: it fails to reach the driver.
  [[nodiscard]] std::optional<std::uint32_t> nvidia_utilization() const;
  void set_nvidia_utilization(std::optional<std::uint32_t> percent);
  // Absent: the WMI query fails.
  [[nodiscard]] std::optional<std::vector<platform::GpuEngineCounter>> gpu_engines() const;
  void set_gpu_engines(std::optional<std::vector<platform::GpuEngineCounter>> counters);

 private:
  mutable std::mutex mutex_;  // guards the members below
  std::optional<platform::CpuTimes> cpu_times_{platform::CpuTimes{.idle = 0, .total = 0}};
  std::optional<std::uint64_t> available_memory_{std::uint64_t{9} << 30};
  std::optional<platform::DiskTraffic> disk_traffic_{platform::DiskTraffic{}};
  std::optional<platform::DiskUsage> drive_c_{
      platform::DiskUsage{.total_bytes = 1000202039296, .free_bytes = 612489478144}};
  std::optional<std::uint32_t> nvidia_utilization_{7};
  std::optional<std::vector<platform::GpuEngineCounter>> gpu_engines_{
      std::vector<platform::GpuEngineCounter>{}};
};

}  // namespace sim

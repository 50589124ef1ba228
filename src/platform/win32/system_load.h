#pragma once

#include "platform/system_load.h"

namespace win32 {

// The load counters of the Windows the program runs on: processor times and memory from the
// kernel, disk traffic summed over the physical drives that report performance counters, and
// a drive's space from GetDiskFreeSpaceExW.
class SystemLoad final : public platform::SystemLoad {
 public:
  [[nodiscard]] std::optional<platform::CpuTimes> cpu_times() override;
  [[nodiscard]] std::optional<platform::MemoryLoad> memory() override;
  [[nodiscard]] std::optional<platform::DiskTraffic> disk_traffic() override;
  [[nodiscard]] std::optional<platform::DiskUsage> disk_usage(std::string_view root) override;
};

}  // namespace win32

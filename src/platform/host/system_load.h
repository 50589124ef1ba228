#pragma once

#include "platform/system_load.h"

namespace host {

// The load counters of the Linux the program runs on, from /proc; the disks are the block
// devices backed by hardware (no loop, RAM or mapped devices, which would count twice).
class SystemLoad final : public platform::SystemLoad {
 public:
  [[nodiscard]] std::optional<platform::CpuTimes> cpu_times() override;
  [[nodiscard]] std::optional<platform::MemoryLoad> memory() override;
  [[nodiscard]] std::optional<platform::DiskTraffic> disk_traffic() override;
};

}  // namespace host

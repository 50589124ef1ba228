#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/system_load.h"
#include "views/app_startup.h"

namespace app {

// The header's figures from the load counters of the machine the program runs on: processor
// use and disk activity since the previous reading (0 at the first), memory in use now. There
// is no GPU figure.
class HostStats {
 public:
  HostStats(platform::SystemLoad& load, platform::Clock& clock);

  [[nodiscard]] views::SystemStats read();

 private:
  platform::SystemLoad& load_;
  platform::Clock& clock_;
  std::mutex lock_;  // guards the two baselines
  std::optional<platform::CpuTimes> cpu_baseline_;
  std::optional<std::pair<platform::DiskTraffic, std::chrono::steady_clock::time_point>>
      disk_baseline_;
};

}  // namespace app

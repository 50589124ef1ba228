#pragma once

#include <filesystem>
#include <optional>

#include "platform/system_load.h"

namespace host {

// The load counters of the Linux the program runs on, from /proc and statvfs; the disks are the
// block devices backed by hardware (no loop, RAM or mapped devices, which would count twice).
class SystemLoad final : public platform::SystemLoad {
 public:
  [[nodiscard]] std::optional<platform::CpuTimes> cpu_times() override;
  [[nodiscard]] std::optional<platform::MemoryLoad> memory() override;
  [[nodiscard]] std::optional<platform::DiskTraffic> disk_traffic() override;
  // The file system that holds "/", whatever drive is asked for.
  [[nodiscard]] std::optional<platform::DiskUsage> disk_usage(std::string_view root) override;
};

// The use of the busiest GPU that reports one (the gpu_busy_percent of a DRM card, as the amdgpu
// driver gives it); absent when none does.
[[nodiscard]] std::optional<double> gpu_busy_percent(
    const std::filesystem::path& drm = "/sys/class/drm");

}  // namespace host

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/parts.h"
#include "platform/system_load.h"
#include "platform/wmi.h"

namespace sim {

// The load counters of the simulated PC, from its figures and its physical memory.
class SimSystemLoad final : public platform::SystemLoad {
 public:
  explicit SimSystemLoad(Parts& parts) : parts_(parts) {}

  [[nodiscard]] std::optional<platform::CpuTimes> cpu_times() override;
  [[nodiscard]] std::optional<platform::MemoryLoad> memory() override;
  [[nodiscard]] std::optional<platform::DiskTraffic> disk_traffic() override;
  [[nodiscard]] std::optional<platform::DiskUsage> disk_usage(std::string_view root) override;

 private:
  Parts& parts_;
};

// WMI of the simulated PC: the names of its hardware and the GPU engine counters of its
// figures.
class SimWmi final : public platform::Wmi {
 public:
  explicit SimWmi(Parts& parts) : parts_(parts) {}

  [[nodiscard]] std::optional<std::vector<std::string>> instance_names(
      std::string_view wmi_class) override;

  [[nodiscard]] std::optional<std::vector<platform::GpuEngineCounter>> gpu_engine_counters(
      std::string& error) override;

 private:
  Parts& parts_;
};

// The display-adapter class key, whose subkeys "0000", "0001", ... describe the adapters.
inline constexpr std::string_view kDisplayAdapterClassKey =
    R"(SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318})";
// Installed with the NVIDIA driver.
inline constexpr std::string_view kNvidiaSmiPath = R"(C:\Windows\System32\nvidia-smi.exe)";

// Replaces the display adapters by ones with these driver descriptions, in this order; the
// NVIDIA tool is there exactly when one of them is an NVIDIA adapter.
void set_display_adapters(Parts& parts, const std::vector<std::string>& driver_descriptions);

}  // namespace sim

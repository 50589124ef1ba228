#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One instance of Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine: one engine of one
// adapter as one process uses it ("pid_1234_luid_0x00000000_0x0000D1A6_phys_0_eng_0_engtype_3D").
struct GpuEngineCounter {
  std::string name;
  std::uint64_t utilization_percentage = 0;

  bool operator==(const GpuEngineCounter&) const = default;
};

// Queries of Windows Management Instrumentation in root\cimv2. Each call may take up to a second
// and is made off the UI thread.
class Wmi {
 public:
  virtual ~Wmi() = default;
  // The Name of every instance of `wmi_class` ("Win32_Processor", "Win32_VideoController") in
  // WMI's order, an instance without one as ""; absent when the query fails.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> instance_names(
      std::string_view wmi_class) {
    (void)wmi_class;
    return std::nullopt;
  }
  // The GPU engine counters in the order WMI gives them; absent, with `error` set, when the
  // query fails.
  [[nodiscard]] virtual std::optional<std::vector<GpuEngineCounter>> gpu_engine_counters(
      std::string& error) = 0;
};

}  // namespace platform

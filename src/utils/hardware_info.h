#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/windows.h"

namespace utils {

// What the installation registration sends about the computer.
struct HardwareSummary {
  std::string cpu;
  std::string gpu;
  double ram_total_mb = 0;  // whole megabytes, kept as a floating-point number
  std::string windows_version;
  std::uint32_t windows_build = 0;

  bool operator==(const HardwareSummary&) const = default;
};

// The summary as a JSON object, keys in the order above.
[[nodiscard]] nlohmann::ordered_json to_json(const HardwareSummary& summary);

// The processor's name from WMI, else the platform's description of it, else "Unknown".
[[nodiscard]] std::string _get_cpu_name(platform::Windows& windows);

// The graphics adapter's name from nvidia-smi, else from WMI, else "Unknown". Absent, with
// `error` set, when nvidia-smi exists but cannot be started.
[[nodiscard]] std::optional<std::string> _get_gpu_name(platform::Windows& windows,
                                                       std::string* error);

// Total physical memory in bytes as whole megabytes, an exact half to the even neighbour.
[[nodiscard]] double ram_total_mb(std::uint64_t bytes);

// Fills every field freshly on each call (WMI, and nvidia-smi for up to 2 s: call it off the
// UI thread). Absent, with `error` set, when the graphics name fails.
[[nodiscard]] std::optional<HardwareSummary> get_hardware_summary(platform::Windows& windows,
                                                                  std::string* error);

}  // namespace utils

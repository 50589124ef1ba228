#include "platform/sim/sim_load.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/sim/text.h"

namespace sim {

std::optional<platform::CpuTimes> SimSystemLoad::cpu_times() { return parts_.figures.cpu_times(); }

std::optional<platform::MemoryLoad> SimSystemLoad::memory() {
  const auto available = parts_.figures.available_memory();
  const std::uint64_t total = parts_.settings.physical_memory();
  if (!available || total == 0) return std::nullopt;
  return platform::MemoryLoad{.total_bytes = total, .available_bytes = std::min(*available, total)};
}

std::optional<platform::DiskTraffic> SimSystemLoad::disk_traffic() {
  return parts_.figures.disk_traffic();
}

std::optional<platform::DiskUsage> SimSystemLoad::disk_usage(std::string_view root) {
  if (!iequals(root, "C:\\") && !iequals(root, "C:")) return std::nullopt;
  return parts_.figures.drive_c();
}

std::optional<std::vector<std::string>> SimWmi::instance_names(std::string_view wmi_class) {
  const Hardware hardware = parts_.settings.hardware();
  if (!hardware.wmi_works) return std::nullopt;
  if (wmi_class == "Win32_Processor") return hardware.processor_names;
  if (wmi_class == "Win32_VideoController") return hardware.video_controller_names;
  return std::vector<std::string>{};
}

std::optional<std::vector<platform::GpuEngineCounter>> SimWmi::gpu_engine_counters(
    std::string& error) {
  auto counters = parts_.figures.gpu_engines();
  if (!counters) error = "WMI query failed: 0x80041010 (invalid class)";
  return counters;
}

void set_display_adapters(Parts& parts, const std::vector<std::string>& driver_descriptions) {
  (void)parts.store.delete_tree(platform::Hive::local_machine, kDisplayAdapterClassKey);
  bool nvidia = false;
  for (std::size_t i = 0; i < driver_descriptions.size(); ++i) {
    const std::string key = fmt::format("{}\\{:04}", kDisplayAdapterClassKey, i);
    (void)parts.store.write(platform::Hive::local_machine, key, "DriverDesc",
                            platform::RegValue::sz(driver_descriptions[i]));
    nvidia = nvidia || to_lower(driver_descriptions[i]).find("nvidia") != std::string::npos;
  }
  if (nvidia) {
    (void)parts.files.write_file(kNvidiaSmiPath, "");
  } else {
    (void)parts.files.remove_file(kNvidiaSmiPath);
  }
}

}  // namespace sim

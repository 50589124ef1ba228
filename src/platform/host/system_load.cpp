#include "platform/host/system_load.h"

#include <filesystem>
#include <string>

#include "platform/host/proc_files.h"

namespace host {

std::optional<platform::CpuTimes> SystemLoad::cpu_times() {
  const auto text = read_text_file("/proc/stat");
  return text ? parse_proc_stat(*text) : std::nullopt;
}

std::optional<platform::MemoryLoad> SystemLoad::memory() {
  const auto text = read_text_file("/proc/meminfo");
  return text ? parse_meminfo(*text) : std::nullopt;
}

std::optional<platform::DiskTraffic> SystemLoad::disk_traffic() {
  const auto text = read_text_file("/proc/diskstats");
  if (!text) return std::nullopt;
  return parse_diskstats(*text, [](std::string_view device) {
    std::error_code ec;
    const auto link = std::filesystem::path("/sys/block") / std::string(device) / "device";
    return std::filesystem::exists(link, ec);
  });
}

}  // namespace host

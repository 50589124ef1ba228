#include "platform/host/system_load.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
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

std::optional<platform::DiskUsage> SystemLoad::disk_usage(std::string_view /*root*/) {
  struct statvfs figures {};
  if (::statvfs("/", &figures) != 0 || figures.f_blocks == 0) return std::nullopt;
  const std::uint64_t unit = figures.f_frsize;
  return platform::DiskUsage{.total_bytes = figures.f_blocks * unit,
                             .free_bytes = figures.f_bfree * unit};
}

std::optional<double> gpu_busy_percent(const std::filesystem::path& drm) {
  std::optional<double> busiest;
  std::error_code ec;
  for (const auto& card : std::filesystem::directory_iterator(drm, ec)) {
    const auto text = read_text_file((card.path() / "device" / "gpu_busy_percent").string());
    if (!text) continue;
    std::uint64_t percent = 0;
    const auto begin = text->data();
    const auto [end, error] = std::from_chars(begin, begin + text->size(), percent);
    if (error != std::errc() || end == begin) continue;
    busiest =
        std::max(busiest.value_or(0.0), static_cast<double>(std::min<std::uint64_t>(percent, 100)));
  }
  return busiest;
}

}  // namespace host

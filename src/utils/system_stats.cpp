/*
 * Turns raw processor, memory and disk readings into the percentages and gigabytes of one
 * SystemStats. A full reading takes processor times, memory, disk traffic and drive space in turn
 * under lock_, and asks for the GPU's use once the lock is released. Processor use and disk
 * activity are differences from a stored baseline that each reading may move, so two callers of
 * the disk figure shorten each other's interval. Figures that cannot be read throw inside and end
 * as a default SystemStats, except disk traffic, which then counts as 0.
 */
#include "utils/system_stats.h"

#include <algorithm>
#include <stdexcept>

#include "utils/logging.h"
#include "utils/numbers.h"

namespace utils {
namespace {

constexpr double kGibibyte = 1073741824.0;
// Disk traffic that counts as full activity: 300 MiB per second.
constexpr double kFullDiskBytesPerSecond = 314572800.0;
constexpr std::chrono::seconds kDiskSpaceTtl{5};

std::shared_ptr<spdlog::logger> logger() {
  static const auto instance = get_logger("scanner");
  return instance;
}

// Callers rule out a `whole` of 0 and cap `part` at `whole`, so the result stays within 0 to 100;
// 3 of 8 gives 37.5.
double share(std::uint64_t part, std::uint64_t whole) {
  return round_half_even(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1);
}

}  // namespace

double memory_percent_used(const platform::MemoryLoad& memory) {
  if (memory.total_bytes == 0) return 0;
  // The subtraction below is unsigned: without the cap, more available than total would wrap to a
  // huge used amount instead of giving 0.
  const std::uint64_t available = std::min(memory.available_bytes, memory.total_bytes);
  return share(memory.total_bytes - available, memory.total_bytes);
}

double disk_percent_used(const platform::DiskUsage& disk) {
  if (disk.total_bytes == 0) return 0;
  const std::uint64_t free = std::min(disk.free_bytes, disk.total_bytes);
  return share(disk.total_bytes - free, disk.total_bytes);
}

SystemStatsReader::SystemStatsReader(platform::SystemLoad& load, platform::Clock& clock,
                                     std::function<std::optional<double>()> gpu_percent)
    : load_(load), clock_(clock), gpu_percent_(std::move(gpu_percent)) {}

SystemStats SystemStatsReader::get_system_stats() {
  try {
    SystemStats stats = read();
    // Outside the lock: the GPU reading may wait for the NVIDIA tool.
    if (gpu_percent_) stats.gpu_percent = gpu_percent_();
    return stats;
  } catch (const std::exception& e) {
    logger()->error("Failed to get system stats: {}", e.what());
    // Figures already read are dropped as well, so an exception from the GPU callback also yields
    // zeros and no GPU value.
    return {};
  }
}

SystemStats SystemStatsReader::read() {
  std::lock_guard guard(lock_);
  SystemStats stats;
  stats.cpu_percent = cpu_percent();
  const auto memory = load_.memory();
  // The processor baseline has moved by now, so after this failure the next call measures
  // processor use from this attempt.
  if (!memory) throw std::runtime_error("the memory figures cannot be read");
  stats.memory_percent = memory_percent_used(*memory);
  stats.memory_available_gb = static_cast<double>(memory->available_bytes) / kGibibyte;
  stats.memory_total_gb = static_cast<double>(memory->total_bytes) / kGibibyte;
  stats.disk_percent = disk_io_percent();
  const auto now = clock_.now();
  if (!disk_space_ || now - disk_space_->read_at > kDiskSpaceTtl) {
    const auto disk = load_.disk_usage("C:\\");
    if (!disk) throw std::runtime_error("the space of C: cannot be read");
    disk_space_ =
        DiskSpace{disk_percent_used(*disk), static_cast<double>(disk->free_bytes) / kGibibyte,
                  static_cast<double>(disk->total_bytes) / kGibibyte, now};
  }
  stats.disk_space_percent = disk_space_->space_percent;
  stats.disk_free_gb = disk_space_->free_gb;
  stats.disk_total_gb = disk_space_->total_gb;
  return stats;
}

double SystemStatsReader::cpu_percent() {
  const auto times = load_.cpu_times();
  if (!times) throw std::runtime_error("the processor times cannot be read");
  // The new times replace the baseline before the checks: counters that stood still or went back
  // give 0 now, and the next reading starts from the new values.
  const auto before = std::exchange(cpu_baseline_, times);
  if (!before || times->total <= before->total || times->idle < before->idle) return 0;
  const double total = static_cast<double>(times->total - before->total);
  const double idle = static_cast<double>(times->idle - before->idle);
  // With total up by 1000 and idle by 750, the use is 100 * (1 - 0.75) = 25. The clamp covers idle
  // growing by more than total, which would come out negative.
  return std::clamp(round_half_even(100.0 * (1.0 - idle / total), 1), 0.0, 100.0);
}

double SystemStatsReader::_get_disk_io_percent() {
  std::lock_guard guard(lock_);
  return disk_io_percent();
}

double SystemStatsReader::disk_io_percent() {
  const auto traffic = load_.disk_traffic();
  if (!traffic) {
    logger()->debug("Disk activity unavailable");
    return 0;
  }
  const auto now = clock_.now();
  if (!disk_baseline_) {
    disk_baseline_ = std::pair(*traffic, now);
    return 0;
  }
  const auto& [before, at] = *disk_baseline_;
  const double seconds = std::chrono::duration<double>(now - at).count();
  // The baseline stays as it is here, so the traffic seen now still counts in the next reading.
  if (seconds <= 0) return 0;
  // Counters that went back (a drive removed) start a new baseline.
  const bool went_back =
      traffic->read_bytes < before.read_bytes || traffic->written_bytes < before.written_bytes;
  const double bytes = went_back
                           ? 0.0
                           : static_cast<double>(traffic->read_bytes - before.read_bytes) +
                                 static_cast<double>(traffic->written_bytes - before.written_bytes);
  // `before` and `at` refer into disk_baseline_, so it may be replaced only after `bytes` and
  // `seconds` are computed. As an example, 157286400 bytes in one second give 50 percent.
  disk_baseline_ = std::pair(*traffic, now);
  return std::clamp(100.0 * bytes / seconds / kFullDiskBytesPerSecond, 0.0, 100.0);
}

}  // namespace utils

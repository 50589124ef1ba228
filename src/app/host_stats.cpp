#include "app/host_stats.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

// Disk traffic that counts as full activity: 300 MiB per second.
constexpr double kFullDiskBytesPerSecond = 314572800.0;

double round_tenth(double value) { return std::nearbyint(value * 10.0) / 10.0; }

}  // namespace

HostStats::HostStats(platform::SystemLoad& load, platform::Clock& clock)
    : load_(load), clock_(clock) {}

views::SystemStats HostStats::read() {
  views::SystemStats stats;
  std::lock_guard guard(lock_);
  if (const auto times = load_.cpu_times()) {
    if (cpu_baseline_ && times->total > cpu_baseline_->total) {
      const double total = static_cast<double>(times->total - cpu_baseline_->total);
      const double idle =
          static_cast<double>(std::max(times->idle, cpu_baseline_->idle) - cpu_baseline_->idle);
      stats.cpu_percent = std::clamp(100.0 * (1.0 - idle / total), 0.0, 100.0);
    }
    cpu_baseline_ = times;
  }
  if (const auto memory = load_.memory(); memory && memory->total_bytes > 0) {
    const double used = static_cast<double>(memory->total_bytes - memory->available_bytes);
    stats.memory_percent = round_tenth(100.0 * used / static_cast<double>(memory->total_bytes));
  }
  if (const auto traffic = load_.disk_traffic()) {
    const auto now = clock_.now();
    if (disk_baseline_) {
      const double seconds = std::chrono::duration<double>(now - disk_baseline_->second).count();
      if (seconds <= 0) return stats;
      const auto& before = disk_baseline_->first;
      const double bytes = static_cast<double>((traffic->read_bytes - before.read_bytes) +
                                               (traffic->written_bytes - before.written_bytes));
      stats.disk_percent = std::min(100.0, 100.0 * bytes / seconds / kFullDiskBytesPerSecond);
    }
    disk_baseline_ = std::pair(*traffic, now);
  }
  return stats;
}

}  // namespace app

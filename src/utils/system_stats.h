#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows.h"

namespace utils {

// Memory in use, in percent with one decimal, as Windows reports it.
[[nodiscard]] double memory_percent_used(const platform::MemoryLoad& memory);
// The used share of a drive, in percent with one decimal.
[[nodiscard]] double disk_percent_used(const platform::DiskUsage& disk);

// The header's live figures; gigabytes are bytes over 2^30.
struct SystemStats {
  double cpu_percent = 0;  // since the previous reading; 0 at the first
  double memory_percent = 0;
  double memory_available_gb = 0;
  double memory_total_gb = 0;
  double disk_percent = 0;        // activity since the previous reading, 0 to 100; 0 at the first
  double disk_space_percent = 0;  // used share of C:, read at most every 5 s
  double disk_free_gb = 0;
  double disk_total_gb = 0;
  std::optional<double> gpu_percent;  // none when unsupported or not read yet
};

// The use of the busiest adapter in WMI's GPU engine counters: the 3D engine instances of one
// adapter (one per process using it) added up, at most 100.
[[nodiscard]] double busiest_3d_adapter(const std::vector<platform::GpuEngineCounter>& counters);

enum class GpuKind { nvidia, amd, unsupported };

// The GPU's use. The kind is detected once: the NVIDIA tool answers, or a display adapter's
// driver is AMD's; anything else is unsupported. NVIDIA's use is asked of its tool at most every
// 3 s; AMD's comes from WMI's GPU engine counters on a background thread, so a reading never
// waits for WMI.
class GpuUsage {
 public:
  explicit GpuUsage(platform::Windows& windows);
  ~GpuUsage();  // waits for a running background query
  GpuUsage(const GpuUsage&) = delete;
  GpuUsage& operator=(const GpuUsage&) = delete;

  // The cached use while it is younger than 3 s; otherwise NVIDIA's tool is asked (1 s time-out)
  // or, for AMD, a background query is started and the last value given at once.
  [[nodiscard]] std::optional<double> _get_gpu_usage();
  // Detects the kind at the first call and answers it ever after.
  GpuKind _detect_gpu_type();
  // True while a background query runs.
  [[nodiscard]] bool query_pending() const noexcept { return query_pending_.load(); }

 private:
  void _query_amd_gpu_background();
  [[nodiscard]] std::optional<double> read_nvidia_tool();
  [[nodiscard]] GpuKind detect();

  platform::Windows& windows_;
  std::once_flag detected_;
  GpuKind kind_ = GpuKind::unsupported;  // written once under detected_
  std::mutex cache_lock_;                // guards value_ and read_at_
  std::optional<double> value_;
  std::optional<std::chrono::steady_clock::time_point> read_at_;
  std::atomic<bool> query_pending_{false};
  std::mutex thread_lock_;  // guards query_thread_
  std::thread query_thread_;
};

// The header's figures: processor use and disk activity since the previous reading, memory now,
// the space of C: (kept 5 s) and the GPU's use from `gpu_percent`. Never raises.
class SystemStatsReader {
 public:
  SystemStatsReader(platform::SystemLoad& load, platform::Clock& clock,
                    std::function<std::optional<double>()> gpu_percent);

  [[nodiscard]] SystemStats get_system_stats();
  // Disk traffic since the previous call as a share of 300 MiB/s, 0 to 100; 0 at the first call
  // and when no time has passed.
  [[nodiscard]] double _get_disk_io_percent();

 private:
  struct DiskSpace {
    double space_percent = 0;
    double free_gb = 0;
    double total_gb = 0;
    std::chrono::steady_clock::time_point read_at;
  };

  [[nodiscard]] SystemStats read();
  // Under lock_.
  [[nodiscard]] double cpu_percent();
  [[nodiscard]] double disk_io_percent();

  platform::SystemLoad& load_;
  platform::Clock& clock_;
  std::function<std::optional<double>()> gpu_percent_;
  std::mutex lock_;  // guards the baselines and the disk cache
  std::optional<platform::CpuTimes> cpu_baseline_;
  std::optional<std::pair<platform::DiskTraffic, std::chrono::steady_clock::time_point>>
      disk_baseline_;
  std::optional<DiskSpace> disk_space_;
};

}  // namespace utils

/*
 * Gives access to the figures one at a time under a shared mutex. Each getter and setter passes
 * the mutex and its member to read or write, which hold the lock for that single copy or
 * assignment. Two figures read one after the other can therefore straddle a change made by another
 * thread.
 */
#include "platform/sim/state/system_figures.h"

namespace sim {
namespace {

// The member comes in by reference and is read only under the lock; the returned copy is made
// before the guard releases it.
template <class T>
T read(std::mutex& mutex, const T& member) {
  std::lock_guard guard(mutex);
  return member;
}

template <class T>
void write(std::mutex& mutex, T& member, T value) {
  std::lock_guard guard(mutex);
  member = std::move(value);
}

}  // namespace

std::optional<platform::CpuTimes> SystemFigures::cpu_times() const {
  return read(mutex_, cpu_times_);
}
void SystemFigures::set_cpu_times(std::optional<platform::CpuTimes> times) {
  write(mutex_, cpu_times_, times);
}
std::optional<std::uint64_t> SystemFigures::available_memory() const {
  return read(mutex_, available_memory_);
}
void SystemFigures::set_available_memory(std::optional<std::uint64_t> bytes) {
  write(mutex_, available_memory_, bytes);
}
std::optional<platform::DiskTraffic> SystemFigures::disk_traffic() const {
  return read(mutex_, disk_traffic_);
}
void SystemFigures::set_disk_traffic(std::optional<platform::DiskTraffic> traffic) {
  write(mutex_, disk_traffic_, traffic);
}
std::optional<platform::DiskUsage> SystemFigures::drive_c() const { return read(mutex_, drive_c_); }
void SystemFigures::set_drive_c(std::optional<platform::DiskUsage> usage) {
  write(mutex_, drive_c_, usage);
}
std::optional<std::uint32_t> SystemFigures::nvidia_utilization() const {
  return read(mutex_, nvidia_utilization_);
}
void SystemFigures::set_nvidia_utilization(std::optional<std::uint32_t> percent) {
  write(mutex_, nvidia_utilization_, percent);
}
std::optional<std::vector<platform::GpuEngineCounter>> SystemFigures::gpu_engines() const {
  return read(mutex_, gpu_engines_);
}
void SystemFigures::set_gpu_engines(
    std::optional<std::vector<platform::GpuEngineCounter>> counters) {
  // Moved on, so the list is not copied again while the mutex is held.
  write(mutex_, gpu_engines_, std::move(counters));
}

}  // namespace sim

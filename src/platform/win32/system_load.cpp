/*
 * Samples processor time, memory, disk traffic and disk space. Processor times and disk traffic
 * are running totals, so a caller gets a load or a rate from the difference between two calls;
 * memory and space are current amounts. Nothing is kept between calls.
 */
#include "platform/win32/system_load.h"

#include <windows.h>

#include <winioctl.h>

#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

// Drives are numbered from 0 without gaps in practice; a few missing numbers are passed over.
constexpr int kMaxDrives = 32;
// Counted over the whole scan, not in a row: with drives 0, 1 and 3 present, numbers 2, 4, 5 and 6
// are the four misses that end it.
constexpr int kMaxMissingDrives = 4;

std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::optional<platform::CpuTimes> SystemLoad::cpu_times() {
  // With idle 700, kernel 900 and user 100 the total is 1000, of which 300 was busy; adding idle
  // as well would count it twice.
  FILETIME idle{}, kernel{}, user{};
  if (!::GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
  // Kernel time includes the idle time.
  return platform::CpuTimes{.idle = ticks(idle), .total = ticks(kernel) + ticks(user)};
}

std::optional<platform::MemoryLoad> SystemLoad::memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
  return platform::MemoryLoad{.total_bytes = status.ullTotalPhys,
                              .available_bytes = status.ullAvailPhys};
}

std::optional<platform::DiskTraffic> SystemLoad::disk_traffic() {
  platform::DiskTraffic traffic;
  bool any = false;
  int missing = 0;
  for (int drive = 0; drive < kMaxDrives && missing < kMaxMissingDrives; ++drive) {
    const std::wstring name = L"\\\\.\\PhysicalDrive" + std::to_wstring(drive);
    // No access right is needed to read the counters, so a standard user can.
    const UniqueKernelHandle device(::CreateFileW(
        name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device) {
      ++missing;
      continue;
    }
    DISK_PERFORMANCE performance{};
    DWORD returned = 0;
    if (!::DeviceIoControl(device.get(), IOCTL_DISK_PERFORMANCE, nullptr, 0, &performance,
                           sizeof(performance), &returned, nullptr)) {
      // The drive exists, so it isn't counted as missing; it just adds nothing.
      continue;
    }
    traffic.read_bytes += static_cast<std::uint64_t>(performance.BytesRead.QuadPart);
    traffic.written_bytes += static_cast<std::uint64_t>(performance.BytesWritten.QuadPart);
    any = true;
  }
  // Keeps "no drive gave counters" apart from a true sum of zero.
  if (!any) return std::nullopt;
  return traffic;
}

std::optional<platform::DiskUsage> SystemLoad::disk_usage(std::string_view root) {
  const auto wide = to_wide(root);
  if (!wide || wide->empty()) return std::nullopt;
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER free{};
  if (!::GetDiskFreeSpaceExW(wide->c_str(), &available, &total, &free)) return std::nullopt;
  // `free` counts all free bytes on the volume, while `available` is limited by the caller's
  // quota.
  return platform::DiskUsage{.total_bytes = total.QuadPart, .free_bytes = free.QuadPart};
}

}  // namespace win32

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_tree.h"
#include "platform/system_load.h"

namespace host {

// Readers of the kernel's text files under /proc; each answers absent for text it cannot read.

// The first "cpu" line of /proc/stat.
[[nodiscard]] std::optional<platform::CpuTimes> parse_proc_stat(std::string_view text);
// MemTotal and MemAvailable of /proc/meminfo.
[[nodiscard]] std::optional<platform::MemoryLoad> parse_meminfo(std::string_view text);
// The bytes read and written by the devices that `is_disk` accepts, from /proc/diskstats.
[[nodiscard]] std::optional<platform::DiskTraffic> parse_diskstats(
    std::string_view text, const std::function<bool(std::string_view device)>& is_disk);
// A /proc/<pid>/stat line: the process, its parent and its start time in clock ticks.
[[nodiscard]] std::optional<platform::TreeProcess> parse_pid_stat(std::string_view text);

// The whole file, absent when it cannot be read.
[[nodiscard]] std::optional<std::string> read_text_file(const std::string& path);

}  // namespace host

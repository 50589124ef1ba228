#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace platform {

// The last-write time of one of the program's own files (never the simulated PC's), to the
// precision the file system keeps; absent when the file cannot be read.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> file_write_time(
    const std::filesystem::path& file);

// Sets it; false when the file cannot be changed.
[[nodiscard]] bool set_file_write_time(const std::filesystem::path& file,
                                       std::chrono::system_clock::time_point when);

}  // namespace platform

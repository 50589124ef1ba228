#pragma once

#include <filesystem>
#include <optional>

namespace utils {

// The probe file created and removed in the executable's folder at every start.
inline constexpr const char* kWriteTestName = ".write_test";

// True when a file can be created, written, closed and deleted in `folder`.
[[nodiscard]] bool can_write_in(const std::filesystem::path& folder);

// The data folder: the executable's folder when it is writable, else the folder "Torvane" under
// `appdata` (the user's roaming application data) or, when that is unset, under `home`, created
// with its parents. Absent when that folder cannot be created.
[[nodiscard]] std::optional<std::filesystem::path> _get_data_dir(
    const std::filesystem::path& executable_dir,
    const std::optional<std::filesystem::path>& appdata, const std::filesystem::path& home);

// The assets folder among the program's files.
[[nodiscard]] std::filesystem::path get_assets_dir(const std::filesystem::path& program_dir);

}  // namespace utils

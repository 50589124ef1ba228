#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QPoint>
#include <QSize>

#include "utils/app_settings_io.h"

namespace app {

inline constexpr QSize kWindowSize{1250, 850};
inline constexpr QSize kMinimumWindowSize{1050, 750};

// Where the window's top-left corner goes on a screen of `screen` pixels: centred, but never
// left of or above the screen's corner.
[[nodiscard]] QPoint centred_position(QSize screen);

// The files the scan keeps between starts; a new or updated program starts without them.
inline constexpr std::array<std::string_view, 3> kBenchmarkFiles = {
    "benchmark_before.json", "optimization_done.flag", "benchmark_history.json"};

// The file's modification time in seconds since the epoch with its fraction, as the shortest
// text that reads back as the same number; absent when it cannot be read.
[[nodiscard]] std::optional<std::string> modification_time_text(const std::filesystem::path& file);

// When `exe_mtime` differs from the stored "_exe_mtime" (or none is stored), deletes the
// benchmark files of `data_dir` that exist and saves the new time; every other setting stays.
// Answers whether the executable had changed.
bool check_changed_executable(utils::SettingsStore& settings, const std::filesystem::path& data_dir,
                              const std::string& exe_mtime);

}  // namespace app

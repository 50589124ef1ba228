#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <nlohmann/json.hpp>

#include "utils/benchmark.h"
#include "utils/json_io.h"

namespace utils {

// The three benchmark files of the data folder: the "before" benchmark, the marker that an
// optimisation ran since, and the last 20 runs. Each is written whole through a temporary file,
// on one line with ", " and ": ", every character outside ASCII as a \u escape.
inline constexpr const char* kBenchmarkBeforeFile = "benchmark_before.json";
inline constexpr const char* kOptimizationFlagFile = "optimization_done.flag";
inline constexpr const char* kBenchmarkHistoryFile = "benchmark_history.json";
inline constexpr std::size_t kHistoryLimit = 20;

// What the before file holds; all empty when there is nothing to compare with.
struct SavedBenchmark {
  std::optional<BenchmarkResults> results;
  std::optional<int> score;
  std::optional<int> scan_score;
};

struct BenchmarkHistoryEntry {
  std::string timestamp;  // local time, "2024-05-01T18:30:05.123456"
  int score = 0;
  BenchmarkResults results;
  std::optional<BenchmarkComparison> comparison;  // has_comparison is whether it is set
  std::optional<int> score_before;
  std::optional<int> score_after;
  std::optional<int> scan_score;
  std::optional<int> scan_score_before;
};

// The nine members in this order, absent values as null.
void to_json(nlohmann::ordered_json& j, const BenchmarkHistoryEntry& entry);
// Absent when `j` is no object.
[[nodiscard]] std::optional<BenchmarkHistoryEntry> history_entry_from_json(
    const nlohmann::ordered_json& j);

// ISO 8601 without a time zone, with the microseconds unless they are zero.
[[nodiscard]] std::string iso_timestamp(const std::tm& local, std::chrono::microseconds fraction);
[[nodiscard]] std::string local_timestamp(std::chrono::system_clock::time_point when);

// Each answers false, after a warning, when its write or delete failed.
bool save_benchmark_before(const std::filesystem::path& benchmark_file,
                           const BenchmarkResults& results, int score, spdlog::logger& logger,
                           std::optional<int> scan_score = std::nullopt);
// The saved benchmark only when the before file and the marker both exist; a marker alone, or
// a before file that cannot be read, removes both.
[[nodiscard]] SavedBenchmark load_benchmark_before(
    const std::filesystem::path& benchmark_file,
    const std::filesystem::path& optimization_flag_file, spdlog::logger& logger);
bool clear_benchmark_before(const std::filesystem::path& benchmark_file,
                            const std::filesystem::path& optimization_flag_file,
                            spdlog::logger& logger);
bool mark_optimization_done(const std::filesystem::path& optimization_flag_file,
                            spdlog::logger& logger);

// Oldest first; a missing or unreadable file, or one without a JSON array, gives none.
[[nodiscard]] std::vector<BenchmarkHistoryEntry> load_benchmark_history(
    const std::filesystem::path& history_file);
// Appends one run stamped with the local time now, keeping the last 20.
bool save_benchmark_to_history(const std::filesystem::path& history_file,
                               const BenchmarkResults& results, int score, spdlog::logger& logger,
                               std::optional<BenchmarkComparison> comparison = std::nullopt,
                               std::optional<int> score_before = std::nullopt,
                               std::optional<int> score_after = std::nullopt,
                               std::optional<int> scan_score = std::nullopt,
                               std::optional<int> scan_score_before = std::nullopt);
// The same with the entry given whole. A file that holds no JSON array is kept beside as
// "{file}.corrupt" before a new list starts; when it cannot be moved aside nothing is written.
// `stop` lets a test break the write off where a crash could.
bool append_history_entry(const std::filesystem::path& history_file,
                          const BenchmarkHistoryEntry& entry, spdlog::logger& logger,
                          const WriteStop& stop = {});
// The history dialog's clear: an empty list.
bool clear_benchmark_history(const std::filesystem::path& history_file, spdlog::logger& logger);

}  // namespace utils

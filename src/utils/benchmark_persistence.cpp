#include "utils/benchmark_persistence.h"

#include <cmath>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "utils/json_io.h"

namespace utils {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr std::string_view kCorruptSuffix = ".corrupt";

ordered_json nullable(const std::optional<int>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

std::optional<int> whole_member(const ordered_json& record, std::string_view key) {
  const auto number = json_number(record, key);
  if (!number || std::trunc(*number) != *number) return std::nullopt;
  return static_cast<int>(*number);
}

// Removes the file if it is there; false when it stays.
bool remove_if_present(const fs::path& file, std::string& error) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) error = fmt::format("{}: {}", file.string(), ec.message());
  return !ec;
}

bool file_exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

bool write_line_json(const fs::path& file, const ordered_json& value, std::string& error) {
  return write_json_file(file, value, &error, JsonLayout::line);
}

}  // namespace

void to_json(ordered_json& j, const BenchmarkHistoryEntry& entry) {
  j = ordered_json::object();
  j["timestamp"] = entry.timestamp;
  j["score"] = entry.score;
  j["results"] = entry.results;
  j["has_comparison"] = entry.comparison.has_value();
  j["comparison"] = entry.comparison ? ordered_json(*entry.comparison) : ordered_json(nullptr);
  j["score_before"] = nullable(entry.score_before);
  j["score_after"] = nullable(entry.score_after);
  j["scan_score"] = nullable(entry.scan_score);
  j["scan_score_before"] = nullable(entry.scan_score_before);
}

std::optional<BenchmarkHistoryEntry> history_entry_from_json(const ordered_json& j) {
  if (!j.is_object()) return std::nullopt;
  BenchmarkHistoryEntry entry;
  entry.timestamp = json_string(j, "timestamp").value_or("");
  entry.score = whole_member(j, "score").value_or(0);
  entry.results =
      benchmark_results_from_json(j.contains("results") ? j["results"] : ordered_json());
  const auto comparison = j.find("comparison");
  if (json_bool(j, "has_comparison").value_or(false) && comparison != j.end() &&
      comparison->is_object()) {
    entry.comparison = benchmark_comparison_from_json(*comparison);
  }
  entry.score_before = whole_member(j, "score_before");
  entry.score_after = whole_member(j, "score_after");
  entry.scan_score = whole_member(j, "scan_score");
  entry.scan_score_before = whole_member(j, "scan_score_before");
  return entry;
}

std::string iso_timestamp(const std::tm& local, std::chrono::microseconds fraction) {
  std::string text =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (fraction.count() != 0) text += fmt::format(".{:06}", fraction.count());
  return text;
}

std::string local_timestamp(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  {
    // localtime answers a buffer of its own that other callers share.
    static std::mutex localtime_lock;
    std::lock_guard guard(localtime_lock);
    if (const std::tm* converted = std::localtime(&time)) local = *converted;
  }
  return iso_timestamp(local,
                       std::chrono::duration_cast<std::chrono::microseconds>(when - seconds));
}

bool save_benchmark_before(const fs::path& benchmark_file, const BenchmarkResults& results,
                           int score, spdlog::logger& logger, std::optional<int> scan_score) {
  ordered_json record = ordered_json::object();
  record["results"] = results;
  record["score"] = score;
  record["scan_score"] = nullable(scan_score);
  std::string error;
  if (write_line_json(benchmark_file, record, error)) return true;
  logger.warn("Could not save benchmark data: {}", error);
  return false;
}

SavedBenchmark load_benchmark_before(const fs::path& benchmark_file,
                                     const fs::path& optimization_flag_file,
                                     spdlog::logger& logger) {
  const bool have_before = file_exists(benchmark_file);
  const bool have_flag = file_exists(optimization_flag_file);
  if (!have_before && have_flag) {
    logger.info("Stale optimization flag without benchmark data \u2014 cleaning up");
    (void)clear_benchmark_before(benchmark_file, optimization_flag_file, logger);
    return {};
  }
  if (have_before && !have_flag) {
    logger.info("benchmark_before.json found but no optimization flag \u2014 skipping comparison");
    return {};
  }
  if (!have_before) return {};
  const JsonFile file = read_json_file(benchmark_file);
  if (file.status != JsonFile::Status::ok || !file.value.is_object()) {
    const std::string error =
        file.status == JsonFile::Status::ok ? "not a JSON object" : file.error;
    logger.warn("Could not load benchmark data: {}", error);
    (void)clear_benchmark_before(benchmark_file, optimization_flag_file, logger);
    return {};
  }
  SavedBenchmark saved;
  const auto results = file.value.find("results");
  if (results != file.value.end() && results->is_object()) {
    saved.results = benchmark_results_from_json(*results);
  }
  saved.score = whole_member(file.value, "score");
  saved.scan_score = whole_member(file.value, "scan_score");
  logger.info(
      "Loaded saved benchmark 'before' data from previous session (optimization flag found)");
  return saved;
}

bool clear_benchmark_before(const fs::path& benchmark_file, const fs::path& optimization_flag_file,
                            spdlog::logger& logger) {
  std::string error;
  const bool before_gone = remove_if_present(benchmark_file, error);
  const bool flag_gone = remove_if_present(optimization_flag_file, error);
  if (before_gone && flag_gone) return true;
  logger.warn("Could not clear benchmark data: {}", error);
  return false;
}

bool mark_optimization_done(const fs::path& optimization_flag_file, spdlog::logger& logger) {
  std::string error;
  if (write_file_atomically(optimization_flag_file, "done", &error)) {
    logger.info("Optimization flag file created");
    return true;
  }
  logger.warn("Could not create optimization flag: {}", error);
  return false;
}

std::vector<BenchmarkHistoryEntry> load_benchmark_history(const fs::path& history_file) {
  std::vector<BenchmarkHistoryEntry> entries;
  const JsonFile file = read_json_file(history_file);
  if (file.status != JsonFile::Status::ok || !file.value.is_array()) return entries;
  for (const auto& element : file.value) {
    if (auto entry = history_entry_from_json(element)) entries.push_back(*std::move(entry));
  }
  return entries;
}

bool save_benchmark_to_history(const fs::path& history_file, const BenchmarkResults& results,
                               int score, spdlog::logger& logger,
                               std::optional<BenchmarkComparison> comparison,
                               std::optional<int> score_before, std::optional<int> score_after,
                               std::optional<int> scan_score,
                               std::optional<int> scan_score_before) {
  return append_history_entry(
      history_file,
      {local_timestamp(std::chrono::system_clock::now()), score, results, std::move(comparison),
       score_before, score_after, scan_score, scan_score_before},
      logger);
}

bool append_history_entry(const fs::path& history_file, const BenchmarkHistoryEntry& entry,
                          spdlog::logger& logger, const WriteStop& stop) {
  const JsonFile file = read_json_file(history_file);
  // The entries as they were read, so that what this program does not know is kept.
  ordered_json history = ordered_json::array();
  if (file.status == JsonFile::Status::ok && file.value.is_array()) {
    history = file.value;
  } else if (file.status != JsonFile::Status::missing) {
    const fs::path aside = history_file.string() + std::string(kCorruptSuffix);
    std::error_code ec;
    fs::rename(history_file, aside, ec);
    if (ec) {
      logger.warn("Could not save benchmark history: {} cannot be read or moved aside: {}",
                  history_file.string(), ec.message());
      return false;
    }
    logger.warn("Benchmark history could not be read ({}); kept as {}",
                file.status == JsonFile::Status::ok ? "not a JSON array" : file.error,
                aside.string());
  }
  history.push_back(entry);
  if (history.size() > kHistoryLimit) {
    history.erase(history.begin(),
                  history.begin() + static_cast<std::ptrdiff_t>(history.size() - kHistoryLimit));
  }
  std::string error;
  if (write_json_file(history_file, history, &error, JsonLayout::line, stop)) return true;
  logger.warn("Could not save benchmark history: {}", error);
  return false;
}

bool clear_benchmark_history(const fs::path& history_file, spdlog::logger& logger) {
  std::string error;
  if (write_line_json(history_file, ordered_json::array(), error)) return true;
  logger.warn("Could not save benchmark history: {}", error);
  return false;
}

}  // namespace utils

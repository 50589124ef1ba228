#include "utils/benchmark_persistence.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "benchmark_files_fixtures.h"
#include "test_support/file_bytes.h"
#include "test_support/sandbox.h"
#include "utils/logging.h"

namespace utils {
namespace {

namespace fs = std::filesystem;

using test_support::read_bytes;
using test_support::write_bytes;

BenchmarkResults after_results() {
  BenchmarkResults r;
  r.background_load.figures = BackgroundLoad{231};
  r.windows_services.figures = WindowsServices{101};
  r.timer_resolution.figures = TimerFigures{0.5, 1.07};
  r.startup_apps.figures = StartupFigures{4};
  r.gpu_shader_cache.figures = FolderFigures{0.0};
  r.temp_files.figures = FolderFigures{12.0};
  r.network_bottlenecks.figures = NetworkFigures{0};
  r.ram.figures = RamFigures{5114.4, 68.8, 16384.0};
  return r;
}

BenchmarkResults before_results() {
  BenchmarkResults r = after_results();
  r.background_load.figures = BackgroundLoad{260};
  r.windows_services.figures = WindowsServices{120};
  r.timer_resolution.figures = TimerFigures{15.62, 2.67};
  r.startup_apps.figures = StartupFigures{9};
  r.gpu_shader_cache.figures = FolderFigures{95.1};
  r.temp_files.figures = FolderFigures{812.3};
  r.network_bottlenecks.figures = NetworkFigures{3};
  r.ram = {std::nullopt, "m\xC3\xA9moire illisible"};
  return r;
}

class BenchmarkFilesTest : public ::testing::Test {
 protected:
  fs::path before_file() const { return sandbox_.path() / kBenchmarkBeforeFile; }
  fs::path flag_file() const { return sandbox_.path() / kOptimizationFlagFile; }
  fs::path history_file() const { return sandbox_.path() / kBenchmarkHistoryFile; }

  BenchmarkHistoryEntry entry(int score) {
    return {"2024-05-01T19:02:00", score,        after_results(), std::nullopt,
            std::nullopt,          std::nullopt, std::nullopt,    std::nullopt};
  }

  test_support::Sandbox sandbox_;
  std::shared_ptr<spdlog::logger> logger_ = get_logger("benchmark");
};

TEST_F(BenchmarkFilesTest, ThreeFilesInTheirExactForm) {
  EXPECT_EQ(dump_json_line(nlohmann::ordered_json(after_results())), kResultsFixture);

  ASSERT_TRUE(save_benchmark_before(before_file(), after_results(), 95, *logger_));
  EXPECT_EQ(read_bytes(before_file()), kBeforeFixture);
  ASSERT_TRUE(mark_optimization_done(flag_file(), *logger_));
  EXPECT_EQ(read_bytes(flag_file()), "done");

  BenchmarkComparison comparison = GamingBenchmark::compare(before_results(), after_results());
  std::erase_if(comparison.metrics, [](const MetricChange& m) {
    return m.key != "network_bottlenecks" && m.key != "timer_resolution";
  });
  ASSERT_TRUE(append_history_entry(history_file(),
                                   {"2024-05-01T18:30:05.123456", 61, before_results(),
                                    std::nullopt, std::nullopt, std::nullopt, 71, std::nullopt},
                                   *logger_));
  ASSERT_TRUE(append_history_entry(
      history_file(), {"2024-05-01T19:02:00", 95, after_results(), comparison, 61, 95, 88, 71},
      *logger_));
  EXPECT_EQ(read_bytes(history_file()), kHistoryFixture);

  const auto history = load_benchmark_history(history_file());
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].results, before_results());
  EXPECT_FALSE(history[0].comparison);
  EXPECT_EQ(history[1].comparison, comparison);
  EXPECT_EQ(history[1].scan_score_before, 71);
}

TEST_F(BenchmarkFilesTest, TimestampIsLocalIsoTimeWithMicrosecondsUnlessZero) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 1;
  local.tm_hour = 8;
  local.tm_min = 3;
  local.tm_sec = 5;
  EXPECT_EQ(iso_timestamp(local, std::chrono::microseconds(123456)), "2024-05-01T08:03:05.123456");
  EXPECT_EQ(iso_timestamp(local, std::chrono::microseconds(42)), "2024-05-01T08:03:05.000042");
  EXPECT_EQ(iso_timestamp(local, std::chrono::microseconds(0)), "2024-05-01T08:03:05");
  ASSERT_TRUE(save_benchmark_to_history(history_file(), after_results(), 95, *logger_));
  const auto saved = load_benchmark_history(history_file());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].timestamp.size() == 19 || saved[0].timestamp.size() == 26, true)
      << saved[0].timestamp;
  EXPECT_EQ(saved[0].timestamp[10], 'T');
}

TEST_F(BenchmarkFilesTest, TheTwentyFirstRunDropsTheOldest) {
  for (int score = 1; score <= 21; ++score) {
    ASSERT_TRUE(append_history_entry(history_file(), entry(score), *logger_));
  }
  const auto history = load_benchmark_history(history_file());
  ASSERT_EQ(history.size(), 20u);
  EXPECT_EQ(history.front().score, 2);
  EXPECT_EQ(history.back().score, 21);
}

TEST_F(BenchmarkFilesTest, InterruptedSaveLeavesTheOldHistoryWhole) {
  for (int score = 1; score <= 20; ++score) {
    ASSERT_TRUE(append_history_entry(history_file(), entry(score), *logger_));
  }
  const std::string old_bytes = read_bytes(history_file());
  for (const auto stage : {WriteStage::temp_partly_written, WriteStage::temp_written}) {
    EXPECT_FALSE(append_history_entry(history_file(), entry(99), *logger_,
                                      [&](WriteStage at) { return at == stage; }));
    EXPECT_EQ(read_bytes(history_file()), old_bytes);
  }
  EXPECT_EQ(load_benchmark_history(history_file()).size(), 20u);
}

TEST_F(BenchmarkFilesTest, UnreadableHistoryIsKeptAsideBeforeANewOneStarts) {
  for (const std::string broken : {"[{\"timestamp\": \"2024-05-01T1", "{\"runs\": []}"}) {
    write_bytes(history_file(), broken);
    EXPECT_TRUE(load_benchmark_history(history_file()).empty());
    ASSERT_TRUE(append_history_entry(history_file(), entry(5), *logger_));
    EXPECT_EQ(read_bytes(history_file().string() + ".corrupt"), broken);
    const auto history = load_benchmark_history(history_file());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].score, 5);
  }
  ASSERT_TRUE(clear_benchmark_history(history_file(), *logger_));
  EXPECT_EQ(read_bytes(history_file()), "[]");
}

TEST_F(BenchmarkFilesTest, BeforeBenchmarkOnlyWithItsMarker) {
  // Before file and marker: loaded.
  ASSERT_TRUE(save_benchmark_before(before_file(), before_results(), 60, *logger_, 71));
  ASSERT_TRUE(save_benchmark_before(before_file(), after_results(), 95, *logger_, 88));
  ASSERT_TRUE(mark_optimization_done(flag_file(), *logger_));
  const auto loaded = load_benchmark_before(before_file(), flag_file(), *logger_);
  EXPECT_EQ(loaded.results, after_results()) << "the second save replaced the first";
  EXPECT_EQ(loaded.score, 95);
  EXPECT_EQ(loaded.scan_score, 88);
  ASSERT_TRUE(clear_benchmark_before(before_file(), flag_file(), *logger_));
  EXPECT_FALSE(fs::exists(before_file()));
  EXPECT_FALSE(fs::exists(flag_file()));

  // A before file alone is kept, without comparison.
  ASSERT_TRUE(save_benchmark_before(before_file(), after_results(), 95, *logger_));
  EXPECT_FALSE(load_benchmark_before(before_file(), flag_file(), *logger_).score);
  EXPECT_TRUE(fs::exists(before_file()));

  // A marker alone goes.
  fs::remove(before_file());
  ASSERT_TRUE(mark_optimization_done(flag_file(), *logger_));
  EXPECT_FALSE(load_benchmark_before(before_file(), flag_file(), *logger_).score);
  EXPECT_FALSE(fs::exists(flag_file()));

  // A broken before file goes with its marker.
  write_bytes(before_file(), "{\"results\": ");
  ASSERT_TRUE(mark_optimization_done(flag_file(), *logger_));
  EXPECT_FALSE(load_benchmark_before(before_file(), flag_file(), *logger_).results);
  EXPECT_FALSE(fs::exists(before_file()));
  EXPECT_FALSE(fs::exists(flag_file()));
}

TEST_F(BenchmarkFilesTest, ABeforeFileLackingAValueReadsThatTestAsFailed) {
  write_bytes(before_file(),
              R"({"results": {"ram": {"available_mb": 10.0}, "temp_files": {"total_mb": 1.5}}, )"
              R"("score": 70})");
  ASSERT_TRUE(mark_optimization_done(flag_file(), *logger_));
  const auto loaded = load_benchmark_before(before_file(), flag_file(), *logger_);
  ASSERT_TRUE(loaded.results);
  EXPECT_FALSE(loaded.results->ram.ok());
  EXPECT_FALSE(loaded.results->background_load.ok());
  EXPECT_EQ(loaded.results->temp_files.figures, FolderFigures{1.5});
  EXPECT_EQ(loaded.scan_score, std::nullopt);
  const auto comparison = GamingBenchmark::compare(*loaded.results, after_results());
  ASSERT_EQ(comparison.metrics.size(), 1u);
  EXPECT_EQ(comparison.metrics[0].key, "temp_files");
}

TEST_F(BenchmarkFilesTest, FailedWritesAndDeletesAreReportedAsFailed) {
  const fs::path missing = sandbox_.path() / "no such folder";
  EXPECT_FALSE(save_benchmark_before(missing / kBenchmarkBeforeFile, after_results(), 1, *logger_));
  EXPECT_FALSE(mark_optimization_done(missing / kOptimizationFlagFile, *logger_));
  EXPECT_FALSE(append_history_entry(missing / kBenchmarkHistoryFile, entry(1), *logger_));
  EXPECT_FALSE(load_benchmark_before(missing / kBenchmarkBeforeFile,
                                     missing / kOptimizationFlagFile, *logger_)
                   .results);
  // A before "file" that is a folder with content cannot be deleted.
  fs::create_directories(before_file() / "stuck");
  ASSERT_TRUE(mark_optimization_done(flag_file(), *logger_));
  EXPECT_FALSE(clear_benchmark_before(before_file(), flag_file(), *logger_));
  EXPECT_FALSE(fs::exists(flag_file())) << "what can go still goes";
}

}  // namespace
}  // namespace utils

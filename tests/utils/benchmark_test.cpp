#include "utils/benchmark.h"

#include <gtest/gtest.h>

#include "test_support/engine_fixture.h"
#include "test_support/log_capture.h"
#include "utils/json_io.h"
#include "utils/timer_resolution.h"

namespace utils {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr const char* kRun = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kApproved =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr const char* kStartup =
    R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)";
constexpr const char* kTcpip = R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters)";
constexpr const char* kProfile =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";
constexpr std::uint64_t kMiB = 1048576;

class BenchmarkTest : public test_support::EngineTest {
 protected:
  GamingBenchmark benchmark() {
    return GamingBenchmark(*engine_, *machine_, {.timer = [this] { return timer_; }});
  }
  void value(Hive hive, const std::string& path, const std::string& name, RegValue data) {
    ASSERT_EQ(machine_->raw_registry().write(hive, path, name, std::move(data)),
              platform::RegStatus::ok);
  }
  void file(const std::string& path, std::size_t bytes) {
    machine_->sandbox().make_directories(path.substr(0, path.rfind('\\')));
    ASSERT_TRUE(machine_->files().write_file(path, std::string(bytes, 'x')));
  }
  void empty_folder(const std::string& path) {
    (void)machine_->files().remove_tree(path);
    machine_->sandbox().make_directories(path);
  }

  void autotuning(const char* level) {
    machine_->network_state().update_tcp([&](sim::TcpGlobals& g) { g.autotuning = level; });
  }

  TimerReading timer_{0.5, 1.234};
};

TEST_F(BenchmarkTest, ProcessesAndRunningServicesAreCounted) {
  machine_->process_table().replace(
      {{.pid = 9000, .name = "game.exe"}, {.pid = 9004, .name = "chrome.exe"}});
  EXPECT_EQ(benchmark().test_background_load().process_count, 5) << "three always run";
  const auto services = machine_->system().services().value();
  for (const auto& service : services) machine_->set_service_running(service.name, false);
  for (const char* name : {"SysMain", "Spooler", "Themes"})
    machine_->set_service_running(name, true);
  EXPECT_EQ(benchmark().test_windows_services().running_count, 3);
}

TEST_F(BenchmarkTest, TimerFiguresAreRoundedAndFallBackTo15_6) {
  EXPECT_EQ(benchmark().test_timer_resolution(), (TimerFigures{0.5, 1.23}));
  timer_ = {15.625, std::nullopt};  // a measurement that did not succeed
  EXPECT_EQ(benchmark().test_timer_resolution(), (TimerFigures{15.62, 15.6}));
  GamingBenchmark throwing(*engine_, *machine_, {.timer = []() -> TimerReading {
    throw std::runtime_error("no ntdll");
  }});
  EXPECT_EQ(throwing.test_timer_resolution(), (TimerFigures{15.6, 15.6}));
}

TEST_F(BenchmarkTest, TimerTestReadsAFreshTimerToolAndMeasuresItsSleeps) {
  ASSERT_TRUE(TimerResolution(*machine_).set_timer_resolution(1.0, false));
  const TimerFigures figures = GamingBenchmark(*engine_, *machine_).test_timer_resolution();
  EXPECT_EQ(figures.current_ms, 1.0) << "the resolution this process asked for";
  EXPECT_GT(figures.actual_precision_ms, 0);
  EXPECT_LT(figures.actual_precision_ms, 15.6) << "a measurement that succeeded";
}

TEST_F(BenchmarkTest, StartupEntriesCountOnceAndSkipWhatStartsNothing) {
  auto& raw = machine_->raw_registry();
  for (const Hive hive : {Hive::current_user, Hive::local_machine}) {
    (void)raw.delete_tree(hive, kRun);
    (void)raw.delete_tree(hive, kApproved);
  }
  empty_folder(kStartup);
  value(Hive::current_user, kRun, "Steam", RegValue::sz("steam.exe"));
  value(Hive::current_user, kRun, "Discord", RegValue::sz("discord.exe"));
  value(Hive::local_machine, kRun, "STEAM", RegValue::sz("steam.exe"));  // counted once
  value(Hive::local_machine, kRun, "Realtek", RegValue::sz("rtk.exe"));
  // Switched off in the other hive's approvals: off in both.
  std::vector<std::uint8_t> off(12, 0);
  off[0] = 3;
  value(Hive::local_machine, kApproved, "discord", RegValue::binary(off));
  std::vector<std::uint8_t> on(12, 0);
  on[0] = 2;
  value(Hive::current_user, kApproved, "Realtek", RegValue::binary(on));
  for (const char* name : {"Rainmeter.lnk", "Torvane_Timer.vbs", "SetTimerResolution.lnk",
                           "desktop.ini", "Slack.lnk.disabled"}) {
    file(std::string(kStartup) + "\\" + name, 10);
  }
  machine_->sandbox().make_directories(std::string(kStartup) + "\\Folder");
  // steam, realtek and the Rainmeter shortcut.
  EXPECT_EQ(benchmark().test_startup_apps().enabled_count, 3);
}

TEST_F(BenchmarkTest, CacheFoldersCountEachFileOnce) {
  const std::string local = R"(C:\Users\gamer\AppData\Local)";
  for (const char* cache : {"NVIDIA\\GLCache", "NVIDIA\\DXCache", "AMD\\DxCache", "AMD\\GLCache",
                            "Intel\\ShaderCache", "D3DSCache"}) {
    empty_folder(local + "\\" + cache);
  }
  file(local + R"(\NVIDIA\DXCache\a.bin)", 3 * kMiB);
  file(local + R"(\D3DSCache\deep\b.bin)", kMiB / 2);
  // The AMD cache is a junction to NVIDIA's: the same files through another name.
  (void)machine_->files().remove_tree(local + R"(\AMD\DxCache)");
  ASSERT_TRUE(
      machine_->sandbox().make_junction(local + R"(\AMD\DxCache)", local + R"(\NVIDIA\DXCache)"));
  EXPECT_EQ(benchmark().test_gpu_shader_cache().total_mb, 3.5);

  const std::string temp = local + R"(\Temp)";
  const auto before = benchmark().test_temp_files().total_mb;
  file(temp + R"(\setup.tmp)", kMiB);
  file(R"(C:\Users\gamer\Documents\huge.iso)", 50 * kMiB);  // behind the junction in Temp
  EXPECT_DOUBLE_EQ(benchmark().test_temp_files().total_mb, before + 1.0)
      << "TEMP, TMP and LOCALAPPDATA\\Temp are one folder, and its junction is not followed";
}

TEST_F(BenchmarkTest, NetworkBottlenecksFromFourSettings) {
  auto& raw = machine_->raw_registry();
  for (const char* name :
       {"TCPNoDelay", "Tcp1323Opts", "MaxFreeTcbs", "MaxUserPort", "TcpTimedWaitDelay"}) {
    (void)raw.delete_value(Hive::local_machine, kTcpip, name);
  }
  (void)raw.delete_tree(Hive::local_machine, std::string(kTcpip) + "\\Interfaces");
  value(Hive::local_machine, kProfile, "NetworkThrottlingIndex", RegValue::dword(10));
  autotuning("");  // no level to read
  EXPECT_EQ(benchmark().test_network_bottlenecks().bottleneck_count, 4);

  value(Hive::local_machine, std::string(kTcpip) + R"(\Interfaces\{a})", "TcpNoDelay",
        RegValue::dword(0));
  value(Hive::local_machine, std::string(kTcpip) + R"(\Interfaces\{b})", "TcpNoDelay",
        RegValue::dword(1));
  value(Hive::local_machine, kTcpip, "Tcp1323Opts", RegValue::dword(1));
  value(Hive::local_machine, kTcpip, "MaxUserPort", RegValue::dword(65534));
  value(Hive::local_machine, kProfile, "NetworkThrottlingIndex", RegValue::dword(0xFFFFFFFF));
  autotuning("disabled");
  machine_->set_ui_language(0x0407);  // read alike in every display language
  EXPECT_EQ(benchmark().test_network_bottlenecks().bottleneck_count, 0);

  value(Hive::local_machine, kTcpip, "MaxUserPort", RegValue::dword(5000));  // one of four
  value(Hive::local_machine, kProfile, "NetworkThrottlingIndex", RegValue::sz("4294967295"));
  autotuning("restricted");
  EXPECT_EQ(benchmark().test_network_bottlenecks().bottleneck_count, 3);
}

TEST_F(BenchmarkTest, RamFromTheMemoryFigures) {
  machine_->set_physical_memory(16 * 1024 * kMiB);
  machine_->figures().set_available_memory(6000 * kMiB + kMiB / 4);
  EXPECT_EQ(benchmark().test_ram(), (RamFigures{6000.2, 63.4, 16384.0}));
}

TEST_F(BenchmarkTest, RunAllReportsEachTestAndKeepsGoingPastFailures) {
  test_support::LogCapture log("benchmark");
  machine_->figures().set_available_memory(std::nullopt);
  std::vector<std::pair<std::string, int>> reports;
  const auto results = benchmark().run_all(
      [&](const std::string& key, int percent) { reports.emplace_back(key, percent); });
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>{
                         {"background_load", 0},
                         {"windows_services", 12},
                         {"timer_resolution", 25},
                         {"startup_apps", 37},
                         {"gpu_shader_cache", 50},
                         {"temp_files", 62},
                         {"network_bottlenecks", 75},
                         {"ram", 87},
                         {"done", 100},
                     }));
  EXPECT_FALSE(results.ram.ok());
  EXPECT_EQ(results.ram.error, "the memory figures cannot be read");
  EXPECT_TRUE(log.has("Benchmark test 'ram' failed: the memory figures cannot be read"));
  EXPECT_TRUE(results.background_load.ok());
  EXPECT_TRUE(results.network_bottlenecks.ok());
}

BenchmarkResults results_of(std::optional<double> percent_used, std::optional<int> bottlenecks,
                            std::optional<double> timer_ms, std::optional<int> processes) {
  BenchmarkResults results;
  const auto set = [](auto& outcome, auto figures, bool present) {
    if (present) {
      outcome.figures = figures;
    } else {
      outcome.error = "failed";
    }
  };
  set(results.ram, RamFigures{1000, percent_used.value_or(0), 16000}, percent_used.has_value());
  set(results.network_bottlenecks, NetworkFigures{bottlenecks.value_or(0)},
      bottlenecks.has_value());
  set(results.timer_resolution, TimerFigures{timer_ms.value_or(0), 1.0}, timer_ms.has_value());
  set(results.background_load, BackgroundLoad{processes.value_or(0)}, processes.has_value());
  return results;
}

TEST(BenchmarkScore, EachPartByItsWholeNumberRule) {
  struct Case {
    std::optional<double> percent_used;
    std::optional<int> bottlenecks;
    std::optional<double> timer_ms;
    std::optional<int> processes;
    int score;
  };
  const Case cases[] = {
      {50.0, 0, 0.5, 150, 100}, {40.0, 0, 0.5, 150, 100},  // 60 % free is still 25
      {70.0, {}, {}, {}, 15},   {100.0, {}, {}, {}, 0},   {69.9, {}, {}, {}, 15},
      {{}, 1, {}, {}, 18},      {{}, 2, {}, {}, 12},      {{}, 3, {}, {}, 6},
      {{}, 4, {}, {}, 0},       {{}, {}, 1.0, {}, 19},    {{}, {}, 15.6, {}, 0},
      {{}, {}, 15.62, {}, 0},   {{}, {}, 0.51, {}, 19},   {{}, {}, 8.05, {}, 10},
      {{}, {}, {}, 151, 29},    {{}, {}, {}, 250, 15},    {{}, {}, {}, 350, 0},
      {{}, {}, {}, 900, 0},     {{}, {}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GamingBenchmark::calculate_score(
                  results_of(c.percent_used, c.bottlenecks, c.timer_ms, c.processes)),
              c.score)
        << c.percent_used.value_or(-1) << " " << c.bottlenecks.value_or(-1) << " "
        << c.timer_ms.value_or(-1) << " " << c.processes.value_or(-1);
  }
}

BenchmarkResults full_results(double available_mb, int bottlenecks, double timer_ms,
                              double sleep_ms, int startup, int services, double temp_mb,
                              double shader_mb, int processes) {
  BenchmarkResults r;
  r.background_load.figures = BackgroundLoad{processes};
  r.windows_services.figures = WindowsServices{services};
  r.timer_resolution.figures = TimerFigures{timer_ms, sleep_ms};
  r.startup_apps.figures = StartupFigures{startup};
  r.gpu_shader_cache.figures = FolderFigures{shader_mb};
  r.temp_files.figures = FolderFigures{temp_mb};
  r.network_bottlenecks.figures = NetworkFigures{bottlenecks};
  r.ram.figures = RamFigures{available_mb, 50, 16384};
  return r;
}

TEST(BenchmarkCompare, MetricsInTheirOrderWithTheirRounding) {
  const auto before = full_results(3000.4, 3, 15.62, 2.675, 9, 120, 812.3, 95.1, 260);
  const auto after = full_results(5114.4, 0, 0.5, 1.07, 4, 101, 12.0, 0.0, 231);
  const auto comparison = GamingBenchmark::compare(before, after);
  const std::vector<MetricChange> expected = {
      {"ram", 3000, 5114, 2114, 70.5, "MB", "higher"},
      {"network_bottlenecks", 3, 0, -3, 0, "", "lower"},
      {"timer_resolution", 15.62, 0.5, -15.12, -96.8, "ms", "lower"},
      {"timer_suspension", 2.67, 1.07, -1.6, -59.9, "ms", "lower"},
      {"startup_apps", 9, 4, -5, 0, "", "lower"},
      {"windows_services", 120, 101, -19, 0, "", "lower"},
      {"temp_files", 812.3, 12.0, -800.3, 0, "MB", "lower"},
      {"gpu_shader_cache", 95.1, 0.0, -95.1, 0, "MB", "lower"},
      {"processes", 260, 231, -29, 0, "", "lower"},
  };
  EXPECT_EQ(comparison.metrics, expected);
  // Counts are stored as whole numbers, other figures as decimal numbers.
  const BenchmarkComparison two{{expected[0], expected[1]}};
  EXPECT_EQ(dump_json_line(nlohmann::ordered_json(two)),
            R"({"ram": {"before": 3000.0, "after": 5114.0, "diff": 2114.0, "pct": 70.5, )"
            R"("unit": "MB", "better": "higher"}, "network_bottlenecks": {"before": 3, )"
            R"("after": 0, "diff": -3, "pct": 0, "unit": "", "better": "lower"}})");
  EXPECT_EQ(benchmark_comparison_from_json(nlohmann::ordered_json(comparison)), comparison);
}

TEST(BenchmarkCompare, FailedOrMissingTestsAreLeftOut) {
  const auto same = full_results(0, 1, 1.0, 0, 3, 90, 1, 1, 200);
  const auto with_itself = GamingBenchmark::compare(same, same);
  EXPECT_EQ(with_itself.metrics.size(), 8u) << "no sleep figure above 0: no timer_suspension";
  for (const auto& metric : with_itself.metrics) {
    EXPECT_EQ(metric.diff, 0) << metric.key;
    EXPECT_EQ(metric.pct, 0) << metric.key << ": a before value of 0 gives 0, not a division";
  }
  auto failed = same;
  failed.timer_resolution = {std::nullopt, "failed"};
  failed.ram = {std::nullopt, "failed"};
  const auto comparison = GamingBenchmark::compare(same, failed);
  EXPECT_EQ(comparison.find("ram"), nullptr);
  EXPECT_EQ(comparison.find("timer_resolution"), nullptr);
  EXPECT_EQ(comparison.find("timer_suspension"), nullptr);
  EXPECT_NE(comparison.find("processes"), nullptr);
}

TEST(BenchmarkCompare, ImprovementPercentDropsItsFractionTowardsZero) {
  const std::tuple<int, int, int> cases[] = {
      {70, 77, 10}, {3, 4, 33}, {0, 5, 500}, {80, 79, -1}, {90, 90, 0}, {60, 99, 65},
  };
  for (const auto& [before, after, percent] : cases) {
    EXPECT_EQ(improvement_percent(before, after), percent) << before << " to " << after;
  }
}

}  // namespace
}  // namespace utils

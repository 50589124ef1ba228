// Wall time of a full scan against its slowest single check, on the simulated PC with real
// 50 ms command latency: the six checks run at once, so the ratio should stay near 1.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "optimizers/optimizer.h"
#include "platform/sim/machine.h"
#include "platform/system_clock.h"
#include "utils/scanner.h"
#include "utils/windows_version.h"

namespace {

using Clock = std::chrono::steady_clock;
using utils::Issue;
using utils::SystemScanner;

struct Rig {
  Rig() {
    sandbox = std::filesystem::temp_directory_path() / "torvane-bench-scan";
    std::filesystem::remove_all(sandbox);
    machine = sim::Machine::fresh({.sandbox = sandbox, .clock = &clock, .sleeper = &clock});
    machine->set_command_latency(std::chrono::milliseconds(50));
    version = std::make_unique<utils::WindowsVersion>(machine->system());
    engine = std::make_unique<optimizers::Torvane>(*machine, *version);
    scanner = std::make_unique<SystemScanner>(utils::engine_probes(*engine, [] { return false; }),
                                              *machine);
  }
  ~Rig() { std::filesystem::remove_all(sandbox); }

  std::filesystem::path sandbox;
  platform::SystemClock clock;
  std::unique_ptr<sim::Machine> machine;
  std::unique_ptr<utils::WindowsVersion> version;
  std::unique_ptr<optimizers::Torvane> engine;
  std::unique_ptr<SystemScanner> scanner;
};

Rig& rig() {
  static Rig instance;
  return instance;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each check alone, one after another; the slowest of them.
double slowest_check_ms() {
  using Check = void (SystemScanner::*)(std::vector<Issue>&);
  const Check checks[] = {
      &SystemScanner::_scan_quick_options,   &SystemScanner::_scan_startup_apps,
      &SystemScanner::_scan_debloat_options, &SystemScanner::_scan_full_options,
      &SystemScanner::_scan_timer_options,   &SystemScanner::_scan_system_resources,
  };
  double slowest = 0;
  for (const Check check : checks) {
    std::vector<Issue> issues;
    const auto start = Clock::now();
    (rig().scanner.get()->*check)(issues);
    slowest = std::max(slowest, ms_since(start));
  }
  return slowest;
}

void BM_FullScan(benchmark::State& state) {
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(rig().scanner->scan());
    total_ms += ms_since(start);
  }
  const double scan_ms = total_ms / static_cast<double>(state.iterations());
  const double slowest = slowest_check_ms();
  state.counters["scan_ms"] = scan_ms;
  state.counters["slowest_check_ms"] = slowest;
  state.counters["ratio"] = slowest > 0 ? scan_ms / slowest : 0;
}

BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

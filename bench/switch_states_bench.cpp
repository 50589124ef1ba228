// Wall time of the three switch-state getters against their slowest single probe, on the
// simulated PC with real 50 ms command latency.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "optimizers/optimizer.h"
#include "platform/sim/machine.h"
#include "platform/system_clock.h"
#include "utils/windows_version.h"

namespace {

using optimizers::SwitchPage;
using optimizers::Torvane;

struct Rig {
  Rig() {
    sandbox = std::filesystem::temp_directory_path() / "torvane-bench-switch-states";
    std::filesystem::remove_all(sandbox);
    machine = sim::Machine::fresh({.sandbox = sandbox, .clock = &clock, .sleeper = &clock});
    machine->set_command_latency(std::chrono::milliseconds(50));
    version = std::make_unique<utils::WindowsVersion>(machine->system());
    engine = std::make_unique<Torvane>(*machine, *version);
  }
  ~Rig() { std::filesystem::remove_all(sandbox); }

  std::filesystem::path sandbox;
  platform::SystemClock clock;
  std::unique_ptr<sim::Machine> machine;
  std::unique_ptr<utils::WindowsVersion> version;
  std::unique_ptr<Torvane> engine;
};

Rig& rig() {
  static Rig instance;
  return instance;
}

double slowest_probe_ms(SwitchPage page) {
  double slowest = 0;
  for (const auto* row : rig().engine->switch_rows(page)) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(row->probe(*rig().engine));
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    slowest = std::max(slowest, took.count());
  }
  return slowest;
}

template <SwitchPage Page>
void BM_SwitchStates(benchmark::State& state) {
  Torvane& engine = *rig().engine;
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    switch (Page) {
      case SwitchPage::quick:
        benchmark::DoNotOptimize(engine.get_quick_optimize_states());
        break;
      case SwitchPage::full:
        benchmark::DoNotOptimize(engine.get_full_optimize_states());
        break;
      case SwitchPage::debloat:
        benchmark::DoNotOptimize(engine.get_nuclear_service_states());
        break;
    }
    total_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double slowest = slowest_probe_ms(Page);
  state.counters["getter_ms"] = total_ms / static_cast<double>(state.iterations());
  state.counters["slowest_probe_ms"] = slowest;
  state.counters["ratio"] =
      slowest > 0 ? total_ms / static_cast<double>(state.iterations()) / slowest : 0;
}

BENCHMARK_TEMPLATE(BM_SwitchStates, SwitchPage::quick)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_TEMPLATE(BM_SwitchStates, SwitchPage::full)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_SwitchStates, SwitchPage::debloat)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

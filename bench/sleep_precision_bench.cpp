// The sleep-precision measurement on this machine: real 1-ms sleeps of the host, timed by its
// monotonic clock. Wall time is compared with the physical floor, (warm-up + samples) x the
// sleep asked for; the mean 1-ms sleep measured is reported beside it.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "platform/host/sleep_timer.h"
#include "platform/sim/machine.h"
#include "test_support/sandbox.h"
#include "utils/timer_resolution.h"

namespace {

constexpr int kWarmUps = 10;  // the in-process measurement's unmeasured sleeps

void BM_MeasureSleepPrecision(benchmark::State& state) {
  const int iterations = static_cast<int>(state.range(0));
  test_support::Sandbox sandbox;
  host::SleepTimer host;
  auto machine = sim::Machine::fresh({.sandbox = sandbox.path(), .sleep_timer = &host});
  utils::TimerResolution tool(*machine);
  double mean_sum = 0;
  double wall_sum = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const utils::SleepPrecisionResult result = tool.measure_sleep_precision(iterations, 1.0);
    wall_sum +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    if (!result.success) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    mean_sum += result.average_ms;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = (kWarmUps + iterations) * 1.0;
  state.counters["wall_ms"] = wall_sum / runs;
  state.counters["mean_sleep_ms"] = mean_sum / runs;
}

BENCHMARK(BM_MeasureSleepPrecision)->Arg(7)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();

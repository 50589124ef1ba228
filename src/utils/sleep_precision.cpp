// The timer tool's sleep-precision measurement and its automatic choice of a resolution.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <numeric>
#include <stdexcept>

#include <fmt/format.h>

#include "utils/encoding.h"
#include "utils/numbers.h"
#include "utils/timer_resolution.h"
#include "utils/timer_scripts.h"
#include "utils/timer_tools.h"

namespace utils {
namespace {

using namespace std::chrono_literals;

// Times short sleeps to show how closely Windows keeps to them, and uses the same measurement to
// pick a timer resolution. Samples come from this process or, when that fails, from a PowerShell
// child, and are reduced to mean, extremes and deviation. The automatic choice stops the running
// monitors, measures each candidate in several passes, scores the pooled samples and requests the
// candidate with the lowest score. The monitors are started again on success and on failure, and a
// failure also puts back the resolution read at the start.
constexpr int kInProcessWarmUps = 10;
constexpr int kPowerShellDiscarded = 3;
constexpr auto kPowerShellTimeout = 30s;
constexpr std::size_t kQuotedOutput = 200;

// The log line in auto_detect_best_resolution spells these values out, so the two have to change
// together.
constexpr std::array<double, 4> kCandidates = {0.5, 0.667, 0.75, 1.0};
// Three passes over four candidates make 12 tests. Their settling waits alone take 4 x 1.5 s + 8 x
// 1 s = 14 s, and the closing readings add up to 1.7 s.
constexpr int kPasses = 3;
constexpr int kSamplesPerTest = 20;
constexpr auto kFirstPassSettle = 1500ms;
constexpr auto kLaterPassSettle = 1000ms;
constexpr auto kFinalReadingSettle = 300ms;
constexpr auto kBestSettle = 500ms;
// Both weights scale penalties in milliseconds that are added to the average sleep, so a lower
// score is better and the average counts most.
constexpr double kStdDevWeight = 0.3;
constexpr double kConsistencyWeight = 0.2;

struct Stats {
  double mean = 0;
  double min = 0;
  double max = 0;
  double std_dev = 0;  // of the population
};

// Needs at least one sample: an empty vector would divide by zero and dereference the end
// iterator, so callers check first. For 1.0, 1.5 and 2.0 the mean is 1.5, the squares add up to
// 0.5 and the deviation is sqrt(0.5 / 3), about 0.408.
Stats stats_of(const std::vector<double>& samples) {
  Stats stats;
  const double n = static_cast<double>(samples.size());
  stats.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / n;
  const auto [min, max] = std::ranges::minmax_element(samples);
  stats.min = *min;
  stats.max = *max;
  double squares = 0;
  for (const double sample : samples) squares += (sample - stats.mean) * (sample - stats.mean);
  stats.std_dev = std::sqrt(squares / n);
  return stats;
}

double round3(double value) { return round_half_even(value, 3); }

// Figures printed one a line, a decimal comma allowed; kept when above 0 and below 100 ms.
std::vector<double> parse_samples(std::string_view output) {
  std::vector<double> kept;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string line(trim(output.substr(0, end)));
    // Without a line feed the rest of the text was the last line, and the empty view ends the
    // loop.
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    // from_chars accepts only a point, whatever the locale, while PowerShell may print the user's
    // decimal comma: "1,52" becomes 1.52.
    std::ranges::replace(line, ',', '.');
    double value = 0;
    const auto [last, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    // The number has to fill the whole line. "1.5 ms" is skipped because parsing stops before its
    // end, and so is "1,234.5", which has two points after the replacement.
    if (line.empty() || error != std::errc() || last != line.data() + line.size()) continue;
    if (value > 0 && value < 100) kept.push_back(value);
  }
  return kept;
}

// A candidate while the passes run.
struct CandidateRecord {
  double resolution = 0;
  std::vector<Stats> passes;
  std::vector<double> pool;
};

}  // namespace

// Each bound belongs to the better grade, so exactly 1.0 is still "Good". A negative delta, a
// sleep shorter than asked, falls under the first bound.
std::pair<std::string, std::string> grade_sleep_delta(double delta_ms) {
  if (delta_ms <= 0.5) return {"Excellent", "success"};
  if (delta_ms <= 1.0) return {"Good", "accent"};
  if (delta_ms <= 2.0) return {"Fair", "warning"};
  return {"Poor", "error"};
}

SleepSamples TimerResolution::_measure_in_process(int iterations, double sleep_ms) {
  // Reported as an error rather than as an empty success, since stats_of cannot work on no
  // samples.
  if (iterations <= 0) return {{}, "no samples asked for"};
  platform::Timer& timer = windows_.timer();
  const std::int64_t frequency = timer.performance_frequency();
  // The frequency is the divisor below, so zero must not get past this point.
  if (frequency <= 0) return {{}, "QueryPerformanceFrequency failed"};
  // Clamped before the cast, because a negative or too large value would otherwise wrap around in
  // 32 bits.
  const auto ms =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(whole_part(sleep_ms), 0, UINT32_MAX));
  // Allocated in full before the timing starts, so no allocation falls between two measured
  // sleeps.
  std::vector<double> samples(static_cast<std::size_t>(iterations));
  {
    // Only the measuring thread is raised; the rest of the program keeps its priority.
    const auto boost = timer.boost_thread_priority();
    // These sleeps are not recorded; they let the raised priority and the timer settle before the
    // first sample.
    for (int i = 0; i < kInProcessWarmUps; ++i) timer.sleep_ms(ms);
    for (double& sample : samples) {
      const std::int64_t start = timer.performance_counter();
      timer.sleep_ms(ms);
      const std::int64_t end = timer.performance_counter();
      // Ticks become milliseconds through the frequency in ticks per second: 15,000 ticks at
      // 10,000,000 per second give 1.5 ms.
      sample = static_cast<double>(end - start) * 1000.0 / static_cast<double>(frequency);
    }
  }
  return {std::move(samples), {}};
}

SleepSamples TimerResolution::_measure_with_powershell(int iterations, int sleep_ms) {
  // Asks for three more than wanted, because the first three are dropped again below: 20 wanted
  // samples mean 23 sleeps.
  const int total = iterations + kPowerShellDiscarded;
  const auto outcome =
      windows_.processes().run({"powershell", "-ExecutionPolicy", "Bypass", "-NoProfile",
                                "-Command", sleep_measure_script(sleep_ms, total)},
                               kPowerShellTimeout);
  // No outcome means there is no exit code or output to read, so this comes before the exit code
  // check.
  if (!outcome) {
    if (outcome.error == platform::RunError::timed_out) {
      return {{}, "PowerShell measurement timed out"};
    }
    return {{}, fmt::format("PowerShell measurement failed: {}", outcome.message)};
  }
  if (outcome.output->exit_code != 0) {
    return {{},
            fmt::format("PowerShell measurement failed: PowerShell error: {}",
                        utf8_prefix(outcome.output->err, kQuotedOutput))};
  }
  // Lines that are no plausible figure vanish here, so the count may be lower than total.
  std::vector<double> kept = parse_samples(outcome.output->out);
  if (kept.empty()) {
    return {{},
            fmt::format("PowerShell measurement failed: No measurements parsed from "
                        "PowerShell output: {}",
                        utf8_prefix(outcome.output->out, kQuotedOutput))};
  }
  const std::size_t dropped = static_cast<std::size_t>(kPowerShellDiscarded);
  // With 23 figures 20 are used. With three or fewer nothing is dropped, as dropping would leave
  // no samples at all.
  const std::size_t used = kept.size() > dropped ? kept.size() - dropped : kept.size();
  logger_->info("PowerShell measured {} samples, using {} (discarded first {})", kept.size(), used,
                kPowerShellDiscarded);
  if (kept.size() > dropped) kept.erase(kept.begin(), kept.begin() + kPowerShellDiscarded);
  return {std::move(kept), {}};
}

SleepSamples TimerResolution::measure_samples(int iterations, double sleep_ms) {
  // Since Windows 10 2004 a request shortens only its own process's sleeps, so this process
  // measures first; a PowerShell child sees the request only with the global value set.
  SleepSamples own = _measure_in_process(iterations, sleep_ms);
  if (own.ok()) return own;
  logger_->info("In-process measurement failed ({}), measuring with PowerShell", own.error);
  return _measure_with_powershell(iterations, static_cast<int>(whole_part(sleep_ms)));
}

SleepPrecisionResult TimerResolution::measure_sleep_precision(int iterations, double sleep_ms) {
  try {
    const SleepSamples measured = measure_samples(iterations, sleep_ms);
    // Thrown so that measuring errors and real exceptions share the one failure path below.
    if (!measured.ok()) throw std::runtime_error(measured.error);
    if (measured.samples.empty()) throw std::runtime_error("no samples were measured");
    const Stats stats = stats_of(measured.samples);
    const double delta = stats.mean - sleep_ms;
    // The grade uses the unrounded delta while the result shows the rounded one: 0.5004 is shown
    // as 0.5 but graded "Good".
    auto [quality, color] = grade_sleep_delta(delta);
    return {.success = true,
            .target_ms = sleep_ms,
            .average_ms = round3(stats.mean),
            .min_ms = round3(stats.min),
            .max_ms = round3(stats.max),
            .std_dev_ms = round3(stats.std_dev),
            .delta_ms = round3(delta),
            .iterations = iterations,
            .quality = std::move(quality),
            .quality_color = std::move(color),
            .current_resolution = get_current_resolution()};
  } catch (const std::exception& e) {
    logger_->error("Sleep precision measurement failed: {}", e.what());
    return {.success = false, .error = e.what()};
  }
}

AutoDetectResult TimerResolution::auto_detect_best_resolution(
    const AutoDetectProgress& progress_callback) {
  platform::Timer& timer = windows_.timer();
  // The callback is optional. The record is null while candidates are being tested and set only in
  // the closing report.
  const auto report = [&](const std::string& status, int percent, double candidate,
                          const ResolutionTestResult* record) {
    if (progress_callback) progress_callback(status, percent, candidate, record);
  };
  // Declared outside the try block so that the catch block can undo whatever was reached; both are
  // still empty if the failure comes earlier.
  std::optional<platform::TimerQuery> before;
  std::vector<TimerResolution*> paused;
  try {
    logger_->info("Auto-detecting best resolution with {} passes and {} samples per test", kPasses,
                  kSamplesPerTest);
    logger_->info("Testing values: [0.5, 0.667, 0.75, 1.0]");
    // Read before the monitors stop and before the first request, as either may change the value
    // in force.
    before = timer.query_timer_resolution();
    // Every monitor of this process would ask for its own target in the middle of a test.
    paused = TimerTools::stop_running_monitors(timer);
    // Remembered now because the target of this object is changed at the end only if its own
    // monitor was among those stopped.
    const bool own_monitor_ran = std::ranges::find(paused, this) != paused.end();

    std::vector<CandidateRecord> records;
    int test = 0;
    for (int pass = 1; pass <= kPasses; ++pass) {
      logger_->info("Starting pass {}/{}", pass, kPasses);
      // The candidates take turns within each pass instead of running three times in a row, so a
      // passing load on the machine spreads over several of them.
      for (const double candidate : kCandidates) {
        ++test;
        // Integer division over the 12 tests: the first reports 8, the sixth 50 and the last 100.
        // It is reported before the test runs, so 100 appears while the last one is still
        // measuring.
        const int percent = test * 100 / (kPasses * static_cast<int>(kCandidates.size()));
        report(
            fmt::format("Pass {}/{}: Testing {}ms...", pass, kPasses, shortest_decimal(candidate)),
            percent, candidate, nullptr);
        (void)_request_resolution(candidate);
        // Gives the new request time to take effect; sampling at once could still catch the
        // previous candidate's resolution.
        wait_for(pass == 1 ? kFirstPassSettle : kLaterPassSettle);
        const SleepSamples measured = measure_samples(kSamplesPerTest, 1.0);
        // A failed test costs only this pass of this candidate. The other passes still count, and
        // passes_completed shows how many there were.
        if (!measured.ok() || measured.samples.empty()) {
          logger_->warn("Failed to measure at {}ms on pass {}: {}", shortest_decimal(candidate),
                        pass, measured.error);
          continue;
        }
        const Stats stats = stats_of(measured.samples);
        auto record = std::ranges::find(records, candidate, &CandidateRecord::resolution);
        // The record is created at the first successful test, so a candidate that fails in all its
        // passes never reaches the scoring.
        if (record == records.end()) record = records.insert(records.end(), {candidate, {}, {}});
        record->passes.push_back(stats);
        // The raw samples are kept besides the pass figures, because the overall deviation cannot
        // be had by averaging the deviations of the passes.
        record->pool.insert(record->pool.end(), measured.samples.begin(), measured.samples.end());
        logger_->info("Pass {} - Resolution {}ms -> Sleep: {}ms (std: {}ms)", pass,
                      shortest_decimal(candidate), format_fixed(stats.mean, 3),
                      format_fixed(stats.std_dev, 3));
      }
    }

    AutoDetectResult result;
    for (const CandidateRecord& record : records) {
      const Stats overall = stats_of(record.pool);
      double spread = 0;
      for (const Stats& pass : record.passes) {
        spread += (pass.mean - overall.mean) * (pass.mean - overall.mean);
      }
      // The root mean square distance of the pass means from the pooled mean. Equal-sized passes
      // averaging 1.5, 1.6 and 1.7 give sqrt(0.02 / 3), about 0.082; a single pass gives 0.
      const double consistency = std::sqrt(spread / static_cast<double>(record.passes.size()));
      (void)_request_resolution(record.resolution);
      // The candidate was requested again just above, so that actual_resolution shows what Windows
      // grants for it and not for the last one tested.
      wait_for(kFinalReadingSettle);
      ResolutionTestResult entry{.resolution = record.resolution,
                                 .actual_resolution = get_current_resolution(),
                                 .avg_sleep = round3(overall.mean),
                                 .std_dev = round3(overall.std_dev),
                                 .pass_consistency = round3(consistency),
                                 .total_samples = static_cast<int>(record.pool.size()),
                                 .passes_completed = static_cast<int>(record.passes.size())};
      // Computed from the rounded figures, so it can be checked against the shown ones: an average
      // of 1.5, a deviation of 0.1 and a consistency of 0.05 give 1.5 + 0.03 + 0.01 = 1.54.
      entry.score = round3(entry.avg_sleep + kStdDevWeight * entry.std_dev +
                           kConsistencyWeight * entry.pass_consistency);
      logger_->info("Final - Resolution {}ms: avg={}ms, std={}ms, consistency={}ms ({} samples)",
                    shortest_decimal(record.resolution), format_fixed(overall.mean, 3),
                    format_fixed(overall.std_dev, 3), format_fixed(consistency, 3),
                    entry.total_samples);
      result.all_results.push_back(entry);
    }
    // Guards front() below, and sends a run without a single usable test to the restoring path.
    if (result.all_results.empty()) throw std::runtime_error("No valid measurements obtained");

    // Points into all_results, so nothing may be added to that vector from here on.
    const ResolutionTestResult* best = &result.all_results.front();
    for (const ResolutionTestResult& entry : result.all_results) {
      // The strict comparison leaves a tie with the earlier entry, the candidate that was first
      // measured successfully.
      if (entry.score < best->score) best = &entry;
    }
    logger_->info("Auto-detect complete. Best: {}ms (sleep: {}ms, score: {})",
                  shortest_decimal(best->resolution), shortest_decimal(best->avg_sleep),
                  shortest_decimal(best->score));
    (void)_request_resolution(best->resolution);
    // The request for the best value stays in force after success; only the catch block goes back
    // to the earlier resolution.
    wait_for(kBestSettle);
    report(fmt::format("Best: {}ms", shortest_decimal(best->resolution)), 100, best->resolution,
           best);
    // Has to come before the restart, so that this object's monitor resumes with the new target.
    // If it was not running, its target stays as it was.
    if (own_monitor_ran) target_resolution_ = best->resolution;
    TimerTools::restart_monitors(timer, paused);
    result.success = true;
    result.best_resolution = best->resolution;
    result.best_sleep = best->avg_sleep;
    result.best_score = best->score;
    return result;
  } catch (const std::exception& e) {
    // The restored request is marked as set only when the earlier resolution was finer than the
    // coarsest: 1.0 against 15.625 is, while equal values release the request.
    logger_->error("Auto-detect failed: {}", e.what());
    // What was in force before comes back: the process's earlier request and its monitors.
    if (before && before->status == platform::STATUS_SUCCESS) {
      (void)timer.set_timer_resolution(before->current, before->current < before->coarsest);
    }
    // The same list as on success, so monitors that ran before the detection come back; it is
    // empty if the failure came before they were stopped.
    TimerTools::restart_monitors(timer, paused);
    return {.success = false, .error = e.what()};
  }
}

}  // namespace utils

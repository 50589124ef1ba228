/*
 * Measures the machine on the scan's worker thread, once the scanner is done, and records the
 * outcome. run_benchmark maps the tests onto 20 to 99 percent of the reported progress and hands
 * the results to store_benchmark, which compares them with a saved earlier run or, without one,
 * keeps them as the baseline for a later comparison. The shared state is touched in short spans
 * under state_lock, with the booster, the tests and the file writes outside them. The builder at
 * the end creates the ScanViews object and returns its views.
 */
#include <chrono>
#include <exception>
#include <stdexcept>

#include <QLabel>

#include "utils/benchmark.h"
#include "utils/benchmark_persistence.h"
#include "views/scan_ticks.h"
#include "views/scan_views.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

using namespace std::chrono_literals;

}  // namespace

// The scan runner's benchmark stage: the manual booster first when a comparison follows, the
// eight tests reported to the ring, then the files and the state. A failure leaves the scan's
// result standing and stores no benchmark.
void ScanViews::run_benchmark(const utils::SavedBenchmark& saved, std::optional<int> previous_score,
                              int scan_score) {
  try {
    const std::string lang = ctx_.get_lang();
    post("Benchmark status", [this, lang] { subtitle_->setText(text("benchmark_running", lang)); });
    if (saved.results && saved.score) {
      optimizers::BoosterCategoryChoice categories;
      {
        // The categories are copied out under the lock so that the booster call below runs without
        // holding it.
        std::lock_guard guard(ctx_.state_lock);
        if (ctx_.game_booster_state.categories) {
          categories = ctx_.game_booster_state.categories->entries();
        }
      }
      if (!categories.empty()) {
        const std::string label(ctx_.get_text("activating_game_booster", lang));
        ticks_->set_scan_progress(20, label, label);
        // Has its own handler, so a booster that throws costs only a warning and the tests still
        // run.
        try {
          const optimizers::BoostResult boost = ctx_.optimizer.activate_game_booster(categories);
          if (boost.success) {
            std::lock_guard guard(ctx_.state_lock);
            ctx_.game_booster_state.active = true;
            ctx_.game_booster_state.stats = {.ram_freed = boost.ram_freed_mb,
                                             .processes_killed = boost.processes_killed};
          }
          context_sleeper(ctx_).sleep_for(1s);
        } catch (const std::exception& e) {
          ctx_.logger->warn("Game booster before the benchmark failed: {}", e.what());
        }
      }
    }
    utils::GamingBenchmark* benchmark =
        ctx_.get_gaming_benchmark ? ctx_.get_gaming_benchmark() : nullptr;
    // The handler at the end of this method catches it, so a context without a benchmark ends this
    // stage with a warning instead of failing the scan.
    if (!benchmark) throw std::runtime_error("no gaming benchmark");
    const auto results = benchmark->run_all([this, lang](const std::string& key, int percent) {
      // A key without a translated name is shown as it is.
      const std::string_view name_key = benchmark_test_name_key(key);
      const std::string label = name_key.empty() ? key : std::string(ctx_.get_text(name_key, lang));
      std::string status(ctx_.get_text("benchmark_testing", lang));
      if (const auto at = status.find("{test}"); at != std::string::npos)
        status.replace(at, 6, label);
      // The scanner's share ends at 20, so a test percent of 50 gives 20 + 39 = 59 (the cast drops
      // the half of 39.5) and 100 gives 20 + 79 = 99.
      ticks_->set_scan_progress(20 + static_cast<int>(percent * 0.79), label, status);
    });
    const int score = utils::GamingBenchmark::calculate_score(results);
    store_benchmark(saved, previous_score, results, score, scan_score);
  } catch (const std::exception& e) {
    ctx_.logger->warn("Benchmark failed (non-critical): {}", e.what());
  }
}

void ScanViews::store_benchmark(const utils::SavedBenchmark& saved,
                                std::optional<int> previous_score,
                                const utils::BenchmarkResults& results, int score, int scan_score) {
  const auto history = data_file(utils::kBenchmarkHistoryFile);
  spdlog::logger& logger = *ctx_.logger;
  if (saved.results && saved.score) {
    const auto comparison = utils::GamingBenchmark::compare(*saved.results, results);
    {
      std::lock_guard guard(ctx_.state_lock);
      ctx_.state.benchmark_before = std::make_shared<utils::BenchmarkResults>(*saved.results);
      ctx_.state.benchmark_score_before = saved.score;
      ctx_.state.benchmark_after = std::make_shared<utils::BenchmarkResults>(results);
      ctx_.state.benchmark_score_after = score;
      ctx_.state.benchmark_comparison = std::make_shared<utils::BenchmarkComparison>(comparison);
    }
    // The last score the state held when the scan began takes precedence; the scan score saved
    // with the baseline stands in when there was none.
    utils::save_benchmark_to_history(history, results, score, logger, comparison, saved.score,
                                     score, scan_score,
                                     previous_score ? previous_score : saved.scan_score);
    utils::clear_benchmark_before(data_file(utils::kBenchmarkBeforeFile),
                                  data_file(utils::kOptimizationFlagFile), logger);
    return;
  }
  {
    // With no saved run only the two "before" fields are set. start_scan has cleared the other
    // benchmark fields, so no older comparison is left beside the new baseline.
    std::lock_guard guard(ctx_.state_lock);
    ctx_.state.benchmark_before = std::make_shared<utils::BenchmarkResults>(results);
    ctx_.state.benchmark_score_before = score;
  }
  utils::save_benchmark_before(data_file(utils::kBenchmarkBeforeFile), results, score, logger,
                               scan_score);
  utils::save_benchmark_to_history(history, results, score, logger, std::nullopt, std::nullopt,
                                   std::nullopt, scan_score, previous_score);
}

std::vector<ViewParts> build_scan_views(ViewContext& ctx) {
  // The callbacks made in parts() hold shared pointers to the object, which keep it alive after
  // this temporary pointer is gone.
  return std::make_shared<ScanViews>(ctx)->parts();
}

ViewBuilder scan_views_builder() { return {"scan", build_scan_views}; }

}  // namespace views

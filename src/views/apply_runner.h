#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QString>

#include "optimizers/results.h"
#include "views/option_records.h"
#include "views/ui_helpers.h"
#include "views/view_context.h"

class QFrame;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace views {

enum class SwitchPageKind { quick, full, debloat };

class BusyHold;

// The widgets of a page's progress card that its runs drive.
struct RunWidgets {
  QFrame* card = nullptr;
  QLabel* status = nullptr;
  QLabel* percent = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* errors = nullptr;  // the run's first failures, below the bar; hidden while none
  // The Full page's DNS benchmark panel; null on the other pages.
  QFrame* dns_panel = nullptr;
  QVBoxLayout* dns_rows = nullptr;
  QLabel* dns_winner = nullptr;
};

struct RunnerHooks {
  // The page's synchronisation, run forced after the result pause; answers its UI step.
  std::function<UiStep(bool force_refresh)> sync;
  // Sets the page's cached map to none, under state_lock.
  std::function<void()> drop_cache;
  // Last changes to the record the engine takes (the Full page's Windows 10 boot rule).
  std::function<void(optimizers::OptionsRecord&)> adjust;
  // Brings the card into view once it is shown and as it grows.
  std::function<void()> reveal_card;
};

// The one-line summary of a finished run.
[[nodiscard]] QString run_summary(SwitchPageKind kind,
                                  const optimizers::OptimizationResult& result);
// The run's first failures, one per line, with the count of those left out; empty without.
[[nodiscard]] QString error_details(const optimizers::OptimizationResult& result);

// A switch page's Apply run: busy flag, progress card, restore point, the engine's run over a
// copy of the record on a worker, the summary, the result pause, then the drop of the page's
// cache and a forced synchronisation. The busy flag is given back on every path. Each run
// carries a token: a worker whose run has been followed by a newer one of the page never
// touches the card again.
class ApplyRunner {
 public:
  ApplyRunner(ViewContext& ctx, SwitchPageKind kind, OptionRecord& options, RunWidgets widgets,
              RunnerHooks hooks);
  // Waits for the runs still working; in the program the window outlives them.
  ~ApplyRunner();
  ApplyRunner(const ApplyRunner&) = delete;
  ApplyRunner& operator=(const ApplyRunner&) = delete;

  // UI thread; returns at once, answering false when the busy flag was taken and nothing
  // started. Runs over a copy of the page's record taken now.
  bool start();
  // The same over the record that `record_on_worker` answers on the run's worker.
  bool start_with(std::function<OptionRecord()> record_on_worker);

  // How many of its runs' workers have not ended yet.
  [[nodiscard]] int working() const noexcept { return working_.load(); }

  // The Full run's DNS benchmark callback; on the run's worker.
  void dns_benchmark_callback(const std::string& provider, const std::string& label,
                              const std::optional<std::string>& ip, const std::string& latency_str,
                              bool winner = false);

 private:
  bool begin(std::function<OptionRecord()> record_on_worker);
  void work(int token, const std::string& lang, const std::function<OptionRecord()>& record,
            const std::shared_ptr<BusyHold>& hold);
  void fail(int token, const std::exception& e, const std::shared_ptr<BusyHold>& hold);
  optimizers::OptimizationResult run_engine(const OptionRecord& record,
                                            const optimizers::ProgressCallback& progress);
  void hide_card(int token);
  // Gives the busy flag back on the UI thread after the updates posted before it, so no newer
  // run can begin before this run's last card update is on screen. The worker's own release at
  // its end covers a post that never runs.
  void release_on_ui(const std::shared_ptr<BusyHold>& hold);
  // Runs `fn` on the UI thread; a failure there is logged as `what`.
  void on_ui(const char* what, std::function<void()> fn);
  [[nodiscard]] bool current(int token) const { return run_token_.load() == token; }
  void wait(std::chrono::seconds duration);

  ViewContext& ctx_;
  const SwitchPageKind kind_;
  OptionRecord& options_;
  const RunWidgets widgets_;
  const RunnerHooks hooks_;
  std::atomic<int> run_token_{0};
  std::atomic<int> working_{0};  // workers not yet finished
  // The target of the posts to the UI thread; destroyed first, so none runs after the runner.
  std::unique_ptr<QObject> ui_context_ = std::make_unique<QObject>();
};

}  // namespace views

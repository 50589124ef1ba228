#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "utils/benchmark_persistence.h"
#include "views/view_context.h"

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace views {

class BenchmarkPanel;
class BusyHold;
class ResultsList;
class ScanTicks;

// The test keys of the benchmark's progress reports and the text keys of their labels.
[[nodiscard]] std::string_view benchmark_test_name_key(std::string_view test_key);

// The scan view (title, the round scan button in its tick ring, the status line) and the
// results view (score, issue list, benchmark panel), with the scan runner: the scan and the
// benchmark on one worker while the ring turns, the benchmark stored or compared with the
// saved one, and the results view opened.
class ScanViews : public std::enable_shared_from_this<ScanViews> {
 public:
  explicit ScanViews(ViewContext& ctx);
  ~ScanViews();

  [[nodiscard]] std::vector<ViewParts> parts();

  void start_scan();
  // The scan view's ready state, each time it is shown.
  void on_show();
  void retext_scan(const std::string& lang);
  void retext_results(const std::string& lang);

  [[nodiscard]] ScanTicks& ticks() const { return *ticks_; }
  [[nodiscard]] ResultsList& results() const { return *results_; }
  [[nodiscard]] BenchmarkPanel& panel() const { return *panel_; }
  [[nodiscard]] QPushButton* scan_button() const { return scan_inner_button_; }
  [[nodiscard]] QLabel* button_text() const { return button_text_; }
  [[nodiscard]] QLabel* status_text() const { return status_text_; }
  [[nodiscard]] QLabel* title_text() const { return title_; }
  [[nodiscard]] QLabel* score_text() const { return score_text_; }
  [[nodiscard]] QPushButton* optimize_now_button() const { return optimize_now_btn_; }
  [[nodiscard]] QPushButton* rescan_button() const { return rescan_btn_; }

 private:
  void build_scan_view();
  void build_results_view();
  void run_scan(utils::SavedBenchmark saved, std::optional<int> previous_score,
                std::shared_ptr<BusyHold> busy);
  void run_benchmark(const utils::SavedBenchmark& saved, std::optional<int> previous_score,
                     int scan_score);
  void store_benchmark(const utils::SavedBenchmark& saved, std::optional<int> previous_score,
                       const utils::BenchmarkResults& results, int score, int scan_score);
  void show_finished(int score, int issue_count);
  void show_failed(const std::string& message);
  void wait_for_ring();
  void stop_ring();
  void set_button_outline(std::string_view color);
  void set_button_text(const QString& text, int size, std::string_view color);
  void post(const char* what, std::function<void()> fn);
  [[nodiscard]] QString text(std::string_view key, std::string_view lang) const;
  [[nodiscard]] std::filesystem::path data_file(const char* name) const;

  ViewContext& ctx_;
  bool click_armed_ = true;  // UI thread: the scan button starts a scan
  QWidget* scan_view_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QPushButton* scan_inner_button_ = nullptr;
  QLabel* button_text_ = nullptr;
  QLabel* button_subtext_ = nullptr;
  QLabel* status_text_ = nullptr;
  ScanTicks* ticks_ = nullptr;

  QWidget* results_view_ = nullptr;
  QLabel* results_title_ = nullptr;
  QLabel* score_text_ = nullptr;
  QLabel* score_label_ = nullptr;
  QPushButton* optimize_now_btn_ = nullptr;
  QPushButton* rescan_btn_ = nullptr;
  std::unique_ptr<BenchmarkPanel> panel_;
  std::shared_ptr<ResultsList> results_;
  std::shared_ptr<ButtonList> scan_buttons_ = std::make_shared<ButtonList>();
  std::shared_ptr<ButtonList> results_buttons_ = std::make_shared<ButtonList>();
};

// The scan subsystem's view builder: the scan and the results view.
[[nodiscard]] std::vector<ViewParts> build_scan_views(ViewContext& ctx);
[[nodiscard]] ViewBuilder scan_views_builder();

}  // namespace views

#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>

#include "utils/issue_catalogue.h"
#include "views/overlay_host.h"
#include "views/view_context.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace views {

class BenchmarkPanel;
class BusyHold;

// The title and description keys of the issues the results list shows translated.
struct IssueTexts {
  std::string_view fix_action;
  std::string_view title_key;
  std::string_view description_key;
};
[[nodiscard]] const std::vector<IssueTexts>& issue_translation_map();

// (title, description) of an issue in `lang`: the translated texts for a fix action of the map
// ("clean_temp" with the scanner's size in place of "{size}"), else the scanner's English.
[[nodiscard]] std::pair<std::string, std::string> get_translated_issue(const utils::Issue& issue,
                                                                       std::string_view lang,
                                                                       const ViewContext& ctx);

// The listed issues in display order: Debloat issues other than the bloatware removal left
// out, then the stored order with the bloatware removal after the other non-Full issues and
// the Full issues last.
[[nodiscard]] std::vector<utils::Issue> listed_issues(const std::vector<utils::Issue>& issues);

// The widgets of the results view's header and progress card that the list drives.
struct ResultsHeader {
  QLabel* score_text = nullptr;
  QLabel* issues_count_text = nullptr;
  QPushButton* optimize_now_btn = nullptr;
  QWidget* results_header_row = nullptr;
  QWidget* results_progress_row = nullptr;
  QFrame* progress_card = nullptr;
  QLabel* progress_status = nullptr;
  QLabel* progress_text = nullptr;
  QProgressBar* progress_bar = nullptr;
};

// The results view's list of issues with their tick boxes, its counter, and Optimize Now: the
// ticked fixes in one engine run behind a restore point, the manual booster, the marker, the
// new score and the restart offer. Widgets change on the UI thread only.
class ResultsList : public std::enable_shared_from_this<ResultsList> {
 public:
  ResultsList(ViewContext& ctx, ResultsHeader header, BenchmarkPanel& panel);

  // The column of rows; it lives in the view's scroll area.
  [[nodiscard]] QWidget* results_list() const { return list_; }
  [[nodiscard]] const std::shared_ptr<std::vector<ResultsContainer>>& results_containers() const {
    return containers_;
  }
  [[nodiscard]] const std::shared_ptr<RowList>& results_containers_list() const {
    return container_rows_;
  }

  // Rebuilds the rows, the counter and the benchmark panel from the state in the current
  // language. A new scan ticks every listed fixable issue; any other rebuild keeps the tick of
  // each row that remains.
  void update_results_list(bool new_scan = false);
  void _update_counter();
  // The benchmark panel from the state's benchmark fields; hidden while there is none.
  void refresh_benchmark_panel();
  void on_checkbox_change(QAbstractButton& control, const std::string& fix_action);
  void optimize_selected_issues();
  // The optimise button's caption in `lang`.
  void retext(const std::string& lang);

  [[nodiscard]] const std::set<std::string>& failed_fixes() const { return failed_fixes_; }
  [[nodiscard]] OverlayDialog* restart_dialog() const { return restart_dialog_; }

 private:
  void clear_rows();
  void add_message_row(QWidget* row);
  [[nodiscard]] QWidget* issue_row(const utils::Issue& issue, const std::string& lang, bool ticked);
  [[nodiscard]] QWidget* max_performance_card(const std::string& lang) const;
  [[nodiscard]] QWidget* debloat_invitation(const std::string& lang) const;
  void run_optimization(std::vector<utils::Issue> selected, std::shared_ptr<BusyHold> busy);
  void activate_booster(const std::string& lang);
  void finish_optimization(const std::vector<utils::Issue>& selected,
                           const std::set<std::string>& failed);
  void show_progress(bool shown);
  void set_card_border(std::string_view color);
  void open_restart_dialog();
  void post(const char* what, std::function<void()> fn);
  [[nodiscard]] QString text(std::string_view key, std::string_view lang) const;

  ViewContext& ctx_;
  ResultsHeader header_;
  BenchmarkPanel& panel_;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::shared_ptr<std::vector<ResultsContainer>> containers_ =
      std::make_shared<std::vector<ResultsContainer>>();
  std::shared_ptr<RowList> container_rows_ = std::make_shared<RowList>();
  std::set<std::string> failed_fixes_;  // UI thread: fixes of the last run that failed
  QPointer<OverlayDialog> restart_dialog_;
};

}  // namespace views

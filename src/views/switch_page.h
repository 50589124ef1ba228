#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QMargins>
#include <QScrollArea>

#include "views/apply_runner.h"
#include "views/switch_rows.h"
#include "views/switch_sync.h"
#include "views/view_context.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace views {

// How a page's Apply button looks.
struct ApplyLook {
  std::string_view fill;
  std::string_view text;
  std::string_view border;  // empty: none
};

// What differs between the three switch pages' frames.
struct SwitchPagePlan {
  SwitchPageKind kind;
  std::string_view view_id;
  std::string_view name;
  int padding;
  std::string_view title_icon;
  std::string_view title_key;  // empty: `title_literal` in every language
  std::string_view title_literal;
  std::string_view subtitle_key;
  std::string_view info_key;
  QMargins info_padding;
  int info_radius;
  int gap_after_subtitle;
  int gap_after_info;
  int gap_after_progress;
  int container_padding;
  std::string_view container_fill;  // empty: none
  int container_radius;
  std::string_view apply_key;
  ApplyLook apply_look;
  std::string_view confirm_key;
  std::string_view optimize_key;
  std::string_view restore_key;
  // Navigation names of the row lists and the Apply button; `all_nav` empty for none.
  std::string_view left_nav;
  std::string_view right_nav;
  std::string_view all_nav;
  std::string_view apply_nav;
  // The navigation's name of the page's scrolling content; empty for none.
  std::string_view content_nav;
  // The re-text's log lines: "{lang}" and "{error}" are filled in.
  std::string_view retexted_log;
  std::string_view retext_error_log;
  SwitchPageBinding binding;  // without options and rows, which the page fills in
};

// One switch page: its frame, its row lists, its synchronisation and its Apply runner, built
// once and kept for the life of the window. Everything but `sync` and `rebuild` runs on the UI
// thread; `rebuild` carries itself over to it.
class SwitchPage : public std::enable_shared_from_this<SwitchPage> {
 public:
  // Builds the switch rows in a language into the page's lists; answers the container content.
  using CatalogueBuilder = std::function<QWidget*(SwitchPage& page, const std::string& lang)>;

  SwitchPage(ViewContext& ctx, const SwitchPagePlan& plan, OptionRecord& options,
             CatalogueBuilder catalogue);
  ~SwitchPage();
  SwitchPage(const SwitchPage&) = delete;
  SwitchPage& operator=(const SwitchPage&) = delete;

  // The page's parts for the frame; they keep the page alive. Call on a page made with
  // std::make_shared.
  [[nodiscard]] ViewParts parts();

  // Shows `notice` instead of the page's content for the life of the window (the gaming
  // account's form of the Full page); the page then offers no buttons and empty row lists to
  // the navigation, and its re-text leaves the rows alone.
  void set_notice(QWidget* notice);

  // Fills the switch container on first use; later calls do nothing.
  void ensure_built();
  // The re-text of a language change, from any thread: texts of the frame, then the rows
  // anew in `lang` from the record; the built flag is set. Never throws.
  void rebuild(const std::string& lang);
  // Optimize All (true) and Restore All (false): keys no row shows stay as they are.
  void toggle_all(bool value);
  // The Apply button: the confirmation, then the run.
  void on_apply_clicked();

  // Extra re-text work of a page, run on the UI thread after the frame's texts.
  void set_retext_extra(std::function<void(const std::string& lang)> extra) {
    retext_extra_ = std::move(extra);
  }
  // Last changes to the record a run hands the engine.
  void set_run_adjust(std::function<void(optimizers::OptionsRecord&)> adjust) {
    run_adjust_ = std::move(adjust);
  }

  [[nodiscard]] ViewContext& ctx() noexcept { return ctx_; }
  [[nodiscard]] const SwitchFactory& factory() const noexcept { return *factory_; }
  [[nodiscard]] const SwitchRowLists& lists() const noexcept { return lists_; }
  [[nodiscard]] OptionRecord& options() noexcept { return options_; }
  [[nodiscard]] SwitchSynchroniser& synchroniser() noexcept { return *synchroniser_; }
  [[nodiscard]] ApplyRunner& runner() noexcept { return *runner_; }
  [[nodiscard]] QWidget* view() const noexcept { return view_; }
  [[nodiscard]] QWidget* content() const noexcept { return content_; }
  [[nodiscard]] bool built() const noexcept { return built_; }
  [[nodiscard]] const SwitchPagePlan& plan() const noexcept { return plan_; }

 private:
  void build_frame();
  QFrame* build_progress_card();
  QPushButton* make_button(std::string_view icon, std::string_view caption_key,
                           const ApplyLook& look, const char* name);
  void fill_container(const std::string& lang);
  void reveal_progress_card();
  void retext(const std::string& lang);

  ViewContext& ctx_;
  const SwitchPagePlan plan_;
  OptionRecord& options_;
  std::unique_ptr<SwitchFactory> factory_;
  CatalogueBuilder catalogue_;
  SwitchRowLists lists_;
  std::function<void(const std::string&)> retext_extra_;
  std::function<void(optimizers::OptionsRecord&)> run_adjust_;
  bool built_ = false;
  QWidget* notice_ = nullptr;

  QWidget* view_ = nullptr;
  QScrollArea* content_ = nullptr;  // the page's scrolling content column
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* info_ = nullptr;
  QFrame* container_ = nullptr;
  QWidget* catalogue_widget_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* optimize_all_ = nullptr;
  QPushButton* restore_all_ = nullptr;
  RunWidgets run_widgets_;

  std::unique_ptr<SwitchSynchroniser> synchroniser_;
  std::unique_ptr<ApplyRunner> runner_;  // after the synchroniser: its workers use it
};

// Runs `fn` on the UI thread and waits for it; at once when called there.
void run_on_ui_thread_and_wait(const std::function<void()>& fn);

}  // namespace views

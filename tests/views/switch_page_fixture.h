#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "optimizers/optimizer.h"
#include "optimizers/restore_point.h"
#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "translations/translations.h"
#include "utils/colors.h"
#include "utils/logging.h"
#include "utils/windows_version.h"
#include "views/dialogs.h"
#include "views/overlay_host.h"
#include "views/switch_cache.h"
#include "views/switch_page.h"
#include "views/ui_helpers.h"
#include "views/view_context.h"

namespace test_support {

// The result pauses of the runs: each passes at once while the gate is open; while it is
// closed, the n-th pause waits until n pauses have been let through.
class GateSleeper final : public platform::Sleeper {
 public:
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::unique_lock guard(lock_);
    const int mine = ++sleeps_;
    slept_ += duration;
    changed_.wait(guard, [this, mine] { return open_ || mine <= let_through_; });
  }
  void close() {
    std::lock_guard guard(lock_);
    open_ = false;
  }
  void open() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void let_through(int count) {
    std::lock_guard guard(lock_);
    let_through_ = count;
    changed_.notify_all();
  }
  [[nodiscard]] int sleeps() {
    std::lock_guard guard(lock_);
    return sleeps_;
  }
  [[nodiscard]] std::chrono::nanoseconds slept() {
    std::lock_guard guard(lock_);
    return slept_;
  }

 private:
  std::mutex lock_;  // guards the members below
  std::condition_variable changed_;
  bool open_ = true;
  int let_through_ = 0;
  int sleeps_ = 0;
  std::chrono::nanoseconds slept_{0};
};

// The machine's sleeps: each passes through a gate and then moves the machine's clock on, so a
// test decides how far a long tool gets while the tool's minutes pass in no time.
class SteppedSleeper final : public platform::Sleeper {
 public:
  explicit SteppedSleeper(sim::VirtualClock& clock) : clock_(clock) {}
  void sleep_for(std::chrono::nanoseconds duration) override {
    gate.sleep_for(duration);
    clock_.advance(duration);
  }
  GateSleeper gate;

 private:
  sim::VirtualClock& clock_;
};

// A fresh simulated gaming PC (standard user) on a clock of its own, its engine, and the
// context the switch pages are built with, over a page with its dialog host.
class SwitchPageTest : public QtTest {
 protected:
  SwitchPageTest() {
    page_.resize(1250, 850);
    page_.show();
  }

  ~SwitchPageTest() override {
    sleeper_.open();
    machine_sleeper_.gate.open();
    // The elevation queues are process-wide: leave them empty for the next test.
    machine_->set_prompt({sim::PromptAnswer::decline});
    (void)engine_._flush_elevated_operations();
  }

  views::ViewContext& ctx() {
    if (!ctx_) ctx_ = std::make_unique<views::ViewContext>(make_context());
    return *ctx_;
  }

  views::ViewContext make_context() {
    return views::ViewContext{
        .page = &page_,
        .overlays = *host_,
        .state = state_,
        .state_lock = state_.state_lock,
        .app_settings = settings_,
        .save_app_settings = [this] { return settings_.save(); },
        .set_busy = [this](bool value) { return state_.set_busy(value); },
        .get_text = translations::get_text,
        .get_lang = [this] { return lang(); },
        .colors = utils::COLORS,
        .severity_colors = utils::SEVERITY_COLORS,
        .logger = utils::get_logger("test"),
        .data_dir = sandbox_.path(),
        .optimizer = engine_,
        .restore_points = restore_points_,
        .is_shadow_profile = shadow_,
        .game_booster_state = booster_,
        .quick_optimize_options = quick_,
        .full_optimize_options = full_,
        .debloat_options = debloat_,
        .show_info_dialog =
            [this](const QString& title, const QString& content) {
              views::show_info_dialog(*host_, utils::COLORS, title, content);
            },
        .show_confirmation_dialog =
            [this](const QString& title, const QString& message, std::function<void()> go) {
              views::show_confirmation_dialog(*host_, lang(), utils::COLORS, title, message,
                                              std::move(go));
            },
        ._create_restore_point_with_ui =
            [this](const std::string& name, QLabel* status) {
              if (restore_point_hook_) restore_point_hook_();
              return views::_create_restore_point_with_ui(restore_points_, name, status, lang(),
                                                          utils::COLORS, machine_->sleeper());
            },
        .mark_optimization_done = [this] { ++markers_; },
        .clock = &machine_->clock(),
        .sleeper = &sleeper_,
        .windows_version = &version_,
        .total_physical_memory = [this] { return machine_->system().total_physical_memory(); },
    };
  }

  std::string lang() {
    std::lock_guard guard(lang_lock_);
    return lang_;
  }
  void set_lang(std::string code) {
    std::lock_guard guard(lang_lock_);
    lang_ = std::move(code);
  }

  // The wall time of the machine, as the caches keep it.
  double wall_now() {
    return std::chrono::duration<double>(machine_->clock().wall_now().time_since_epoch()).count();
  }

  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  QPushButton* dialog_button(const char* name) {
    auto* dialog = host_->top_dialog();
    return dialog ? dialog->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
  }
  // Apply on the page, then the confirmation's proceed button.
  void apply_and_confirm(views::SwitchPage& page) {
    click(page.view()->findChild<QPushButton*>("apply_button"));
    ASSERT_NE(dialog_button("confirm_proceed"), nullptr);
    click(dialog_button("confirm_proceed"));
  }
  // Builds the page's rows and shows it on the test's page.
  views::SwitchPage& build(std::shared_ptr<views::SwitchPage> page) {
    page_object_ = std::move(page);
    parts_ = page_object_->parts();
    page_object_->view()->setParent(&page_);
    page_object_->ensure_built();
    page_object_->view()->show();
    return *page_object_;
  }
  // The record and the switches take the live state, as a view switch's synchronisation would.
  void sync_now() {
    views::UiStep step = page_object_->synchroniser().sync_switches_generic(true);
    if (step) step();
  }
  QWidget* row_of(const std::string& key) {
    for (QWidget* row : *page_object_->lists().all) {
      if (row->property("key").toString().toStdString() == key) return row;
    }
    return nullptr;
  }
  QAbstractButton* switch_of(const std::string& key) { return views::row_switch(row_of(key)); }
  QWidget* widget(const char* name) { return page_object_->view()->findChild<QWidget*>(name); }
  QString text_of(const char* name) {
    return page_object_->view()->findChild<QLabel*>(name)->text();
  }
  QFrame* card() { return page_object_->view()->findChild<QFrame*>("progress_container"); }
  bool wanted(const views::OptionRecord& record, const std::string& key) {
    std::lock_guard guard(state_.state_lock);
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
  }

  // Runs the events until the `count`-th result pause has begun.
  bool until_paused(int count) {
    return test_support::process_events_until([&] { return sleeper_.sleeps() >= count; },
                                              std::chrono::seconds(60));
  }
  // Until the page's runs have ended and their last screen updates are shown.
  bool wait_for_runs(views::SwitchPage& page) {
    const bool ended = process_events_until([&] { return page.runner().working() == 0; },
                                            std::chrono::seconds(60));
    QCoreApplication::processEvents();
    return ended;
  }

  test_support::Sandbox sandbox_;
  sim::VirtualClock machine_clock_;
  SteppedSleeper machine_sleeper_{machine_clock_};
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh(
      {.sandbox = sandbox_.path(), .clock = &machine_clock_, .sleeper = &machine_sleeper_});
  utils::WindowsVersion version_{machine_->system()};
  optimizers::Torvane engine_{*machine_, version_};
  optimizers::RestorePoints restore_points_{*machine_};
  utils::AppState state_;
  utils::SettingsStore settings_{sandbox_.path() / "app_settings.json", {{"language", "en"}}};
  bool shadow_ = false;
  views::OptionRecord quick_ = views::make_quick_optimize_options(false);
  views::OptionRecord full_ = views::make_full_optimize_options();
  views::OptionRecord debloat_ = views::make_debloat_options();
  views::GameBoosterState booster_ = views::make_game_booster_state();
  GateSleeper sleeper_;
  std::atomic<int> markers_{0};
  std::function<void()> restore_point_hook_;
  std::mutex lang_lock_;  // guards lang_
  std::string lang_ = "en";
  QWidget page_;
  views::OverlayHost* host_ = new views::OverlayHost(&page_);
  std::unique_ptr<views::ViewContext> ctx_;
  // Last, so the page goes before what its context refers to.
  std::shared_ptr<views::SwitchPage> page_object_;
  views::ViewParts parts_;
};

}  // namespace test_support

// The Timer Resolution screen over the machine's own backend: the simulated PC on Linux, the
// Win32 backend on Windows (under Wine, whose finest timer resolution is 1 ms).
#include <memory>

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "optimizers/optimizer.h"
#include "optimizers/restore_point.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "translations/translations.h"
#include "utils/logging.h"
#include "utils/timer_resolution.h"
#include "views/overlay_host.h"
#include "views/timer_resolution_view.h"
#include "views/view_context.h"

#ifdef _WIN32
#include "platform/win32/machine.h"
#else
#include "platform/sim/machine.h"
#endif

namespace {

// Puts the whole screen together from the program's own classes, with the settings file and the
// data directory inside a sandbox. The figures depend on the machine below, so the test compares
// the screen with what the tool reports and not with constants.
class TimerViewBackendTest : public test_support::QtTest {
 protected:
  // The initialisers run in the order in which the members are declared: the machine first, then
  // the engine and restore points built on it, and the context last.
  TimerViewBackendTest()
#ifdef _WIN32
      : machine_(std::make_unique<win32::Machine>()),
#else
      : machine_(sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"})),
#endif
        version_(machine_->system()),
        engine_(*machine_, version_),
        restore_points_(*machine_),
        settings_(sandbox_.path() / "app_settings.json", utils::AppSettings::object()),
        overlays_(&page_),
        context_{.page = &page_,
                 .overlays = overlays_,
                 .state = state_,
                 .state_lock = state_.state_lock,
                 .app_settings = settings_,
                 .save_app_settings = [this] { return settings_.save(); },
                 .set_busy = [this](bool value) { return state_.set_busy(value); },
                 .get_text = translations::get_text,
                 .get_lang = [] { return std::string("en"); },
                 .colors = utils::COLORS,
                 .severity_colors = utils::SEVERITY_COLORS,
                 .logger = utils::get_logger("main"),
                 .data_dir = sandbox_.path(),
                 .optimizer = engine_,
                 .restore_points = restore_points_,
                 .game_booster_state = booster_,
                 .quick_optimize_options = quick_,
                 .full_optimize_options = full_,
                 .debloat_options = debloat_,
                 .get_timer_resolver = [this] { return &tool_; }} {
    // The builder returns a list of views and the first one is this screen. The sleeper comes from
    // the same machine as the timer tool, so both work on one backend.
    parts_ = views::build_timer_resolution_view(context_, machine_->sleeper()).front();
    parts_.view->setParent(&page_);
    parts_.view->show();
    // Runs the first synchronisation right here on the UI thread, so the labels and the slider are
    // filled before a test reads them.
    if (auto step = parts_.sync()) step();
  }

  template <class T = QLabel>
  T* widget(const char* name) {
    // Finds a widget by its object name and gives null when there is none of that name and type.
    return page_.findChild<T*>(QString::fromLatin1(name));
  }

  // Declared first because the settings and the simulated machine take their paths from it; it is
  // also destroyed last.
  test_support::Sandbox sandbox_;
  std::unique_ptr<platform::Windows> machine_;
  utils::WindowsVersion version_;
  optimizers::Torvane engine_;
  optimizers::RestorePoints restore_points_;
  utils::SettingsStore settings_;
  utils::AppState state_;
  QWidget page_;
  views::OverlayHost overlays_;
  views::GameBoosterState booster_;
  views::OptionRecord quick_, full_, debloat_;
  // Needs the machine, and the context hands out its address, so it stays between the two.
  utils::TimerResolution tool_{*machine_};
  views::ViewContext context_;
  views::ViewParts parts_;
};

TEST_F(TimerViewBackendTest, SliderOffersWhatTheSystemHasAndMeasureShowsItsFigures) {
  const utils::ResolutionRange range = tool_.get_resolution_range();
  ASSERT_TRUE(range.success);
  auto* slider = widget<QSlider>("timer_slider");
  // The slider is of use only if the system goes below 1 ms. A finest value of 0.5 enables it with
  // a target of 0.5; a finest value of 1.0 disables it with a target of 1.0.
  EXPECT_EQ(slider->isEnabled(), range.min_ms < 1.0);
  EXPECT_EQ(widget("timer_target_value")->text().toDouble(), std::min(range.min_ms, 1.0));

  QTest::mouseClick(widget<QPushButton>("timer_measure"), Qt::LeftButton);
  // The measurement runs in the background, and the busy flag falling is the sign that it has
  // ended.
  ASSERT_TRUE(test_support::process_events_until([this] { return !state_.is_busy(); },
                                                 std::chrono::seconds(30)));
  // One more pass delivers events that were still queued when the flag fell.
  QCoreApplication::processEvents();
  // The page itself is not shown in this test, so isVisible would be false; isVisibleTo asks only
  // about the widgets below the page.
  EXPECT_TRUE(widget("timer_measured_sleep")->isVisibleTo(&page_));
  EXPECT_TRUE(widget("timer_measured_sleep")->text().endsWith(QStringLiteral("ms")));
}

}  // namespace

/*
 * Covers three helpers: reading colour strings, a progress callback that may be called from a
 * worker, and a background task whose returned step runs on the UI thread. The progress tests call
 * from a real second thread while a hand-driven clock decides whether a call comes too soon. Held
 * calls and returned steps arrive only through the event loop, so the tests process events before
 * they look.
 */
#include "views/ui_helpers.h"

#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include "qt_test_app.h"

namespace {

using namespace std::chrono_literals;

TEST(ToQColor, ReadsTheAlphaLast) {
  // The alpha is the last pair of digits, whereas Qt's own parser takes the first pair of eight as
  // alpha and would read another colour from the same text.
  const QColor glow = views::to_qcolor("#00ff8833");
  EXPECT_EQ(glow, QColor(0x00, 0xff, 0x88, 0x33));
  EXPECT_EQ(views::to_qcolor("#23233c"), QColor(0x23, 0x23, 0x3c, 0xff));
  // The alpha stays a byte here: 0x40 becomes 64, not a fraction.
  EXPECT_EQ(views::css_color("#ff505040"), "rgba(255, 80, 80, 64)");
  // Empty, too short, without the hash sign, with a letter that is no hex digit, and with nine
  // digits: each gives an invalid colour.
  for (const char* bad : {"", "#12345", "00ff88", "#00ff8", "#gg0000", "#00ff88334"}) {
    EXPECT_FALSE(views::to_qcolor(bad).isValid()) << bad;
  }
}

// Time stands still until a test advances it, so the 50 ms limit does not depend on how fast the
// test runs.
class FakeClock final : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  std::chrono::system_clock::time_point wall_now() override { return {}; }
  void advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  // Starts an hour after zero, so a time point of zero lies far more than 50 ms before the first
  // call.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

class ProgressTest : public test_support::QtTest {
 protected:
  // Runs the callback on a worker, as the engine does, and lets the UI thread show it.
  void call(const std::string& label, int percent) {
    // Capturing by reference is fine because the worker has ended before this function returns.
    QThread* worker = QThread::create([&] { callback_(label, percent); });
    worker->start();
    // The UI thread is blocked here, so a callback that waited for it would never return; it has
    // to queue its update, which is delivered below.
    worker->wait();
    delete worker;
    QCoreApplication::processEvents();
  }

  QProgressBar bar_;
  QLabel percent_;
  QLabel status_;
  FakeClock clock_;
  // Labels are limited to 10 characters. The widgets and the clock are declared above because the
  // callback gets their addresses.
  optimizers::ProgressCallback callback_ =
      views::_make_progress_callback(&bar_, &percent_, &status_, 10, &clock_);
};

TEST_F(ProgressTest, CutsLabelsLongerThanTheLimit) {
  call("0123456789", 5);
  EXPECT_EQ(status_.text(), "0123456789") << "exactly max_len stays whole";
  // 60 ms is past the 50 ms limit, so the next call is shown at once and not held.
  clock_.advance(60ms);
  call("0123456789A", 6);
  EXPECT_EQ(status_.text(), "0123456789...");
  clock_.advance(60ms);
  // Ten letters of two bytes each: 20 bytes, but just 10 characters, so nothing is cut.
  call("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 7);
  EXPECT_EQ(status_.text(), QString(10, QChar(0xE9))) << "characters, not bytes";
  EXPECT_EQ(percent_.text(), "7%");
  EXPECT_EQ(bar_.value(), 7);
}

TEST_F(ProgressTest, HoldsACallThatComesTooSoonAndShowsItLater) {
  call("Step 1", 10);
  clock_.advance(30ms);
  call("Step 2", 20);
  EXPECT_EQ(status_.text(), "Step 1") << "second call within 50 ms is not shown at once";
  clock_.advance(10ms);
  // Only 40 ms have passed since Step 1, so this call is held too and takes the place of Step 2.
  call("Step 3", 30);
  EXPECT_TRUE(test_support::process_events_until([&] { return status_.text() == "Step 3"; }))
      << "the newest held call reaches the screen";
  EXPECT_EQ(bar_.value(), 30);
}

TEST_F(ProgressTest, FinalCallIsShownAtOnce) {
  call("Applying", 90);
  // 3 ms would be too soon for an ordinary call; reaching 100 percent skips the wait.
  clock_.advance(3ms);
  call("Complete!", 100);
  EXPECT_EQ(status_.text(), "Complete!");
  EXPECT_EQ(bar_.value(), 100);
  EXPECT_EQ(percent_.text(), "100%");
}

TEST(RunBackgroundTask, WorkRunsOffTheUiThreadAndItsStepOnIt) {
  auto& app = test_support::qt_app();
  utils::AppState state;
  // The same id as the task's view_id below, so the step belongs to the view being shown.
  state.current_view = "quick_optimize";
  QWidget page;
  // Both flags start with the value opposite to the expected one, so a task or step that did not
  // run cannot pass.
  std::atomic<bool> task_on_ui{true};
  std::atomic<bool> step_on_ui{false};
  views::run_background_task(state, &page,
                             [&]() -> views::UiStep {
                               task_on_ui = QThread::currentThread() == app.thread();
                               return
                                   [&] { step_on_ui = QThread::currentThread() == app.thread(); };
                             },
                             {.view_id = "quick_optimize"});
  EXPECT_TRUE(test_support::process_events_until([&] { return step_on_ui.load(); }));
  EXPECT_FALSE(task_on_ui.load());
}

TEST(RunBackgroundTask, FailingTaskIsSwallowed) {
  test_support::qt_app();
  utils::AppState state;
  QWidget page;
  std::atomic<bool> ran{false};
  views::run_background_task(state, &page, [&]() -> views::UiStep {
    ran = true;
    // An exception that leaves a thread's function ends the whole program, so the helper has to
    // catch it on the worker.
    throw std::runtime_error("probe failed");
  });
  EXPECT_TRUE(test_support::process_events_until([&] { return ran.load(); }));
}

}  // namespace

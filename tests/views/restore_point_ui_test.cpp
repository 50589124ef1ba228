/*
 * Checks what the user sees while a restore point is created, in three cases: elevation refused,
 * creation blocked by policy, and success. Each test sets up a simulated machine, runs the
 * creation on a worker thread and then reads the label, the time slept and the machine's list of
 * restore points. The pause that leaves a warning on screen is recorded instead of waited for.
 */
#include <chrono>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QThread>

#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "translations/translations.h"
#include "views/ui_helpers.h"

namespace {

// Adds up the requested time and returns at once, so a three second pause can be checked exactly
// without slowing the test. The sum is written on the worker and read after the worker has ended.
class RecordingSleeper final : public platform::Sleeper {
 public:
  void sleep_for(std::chrono::nanoseconds duration) override { slept += duration; }
  std::chrono::nanoseconds slept{0};
};

class RestorePointUiTest : public test_support::QtTest {
 protected:
  bool create(bool admin, sim::PromptAnswer answer) {
    machine_->set_admin(admin);
    machine_->set_prompt({answer});
    optimizers::RestorePoints points(*machine_);
    bool created = false;
    // The lambda borrows local variables by reference, which holds because wait() returns before
    // they go out of scope.
    QThread* worker = QThread::create([&] {
      created = views::_create_restore_point_with_ui(points, "Torvane - Quick Optimize", &status_,
                                                     "en", utils::COLORS, sleeper_);
    });
    worker->start();
    worker->wait();
    delete worker;
    // The test thread was blocked in wait(), so label changes queued by the worker are still
    // pending. Without this call the label would be read before they arrive.
    QCoreApplication::processEvents();
    return created;
  }

  // Declared before the machine, which takes its path during initialisation and is destroyed
  // first.
  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()});
  QLabel status_;
  RecordingSleeper sleeper_;
};

TEST_F(RestorePointUiTest, RefusedElevationShowsTheNoAdminWarningForThreeSeconds) {
  EXPECT_FALSE(create(false, sim::PromptAnswer::decline));
  EXPECT_EQ(status_.text().toStdString(), translations::get_text("restore_point_no_admin", "en"));
  EXPECT_TRUE(status_.styleSheet().contains("rgba(255, 180, 0, 255)"));
  EXPECT_EQ(sleeper_.slept, std::chrono::seconds(3));
  // A refused prompt must leave no restore point behind, whatever the label says.
  EXPECT_EQ(machine_->restore_points().size(), 0u);
}

TEST_F(RestorePointUiTest, FailureWithAdministratorRightsShowsTheWarningForThreeSeconds) {
  // Fatal if the write fails, since the rest would then test a machine without the policy. Rights
  // are granted here, so the general warning is expected and not the one about missing
  // administrator rights.
  ASSERT_EQ(
      machine_->raw_registry().write(platform::Hive::local_machine,
                                     R"(SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore)",
                                     "DisableSR", platform::RegValue::dword(1)),
      platform::RegStatus::ok);  // off by policy: the administrator cannot turn it on
  EXPECT_FALSE(create(true, sim::PromptAnswer::accept));
  EXPECT_EQ(status_.text().toStdString(), translations::get_text("restore_point_warning", "en"));
  EXPECT_TRUE(status_.styleSheet().contains("rgba(255, 180, 0, 255)"));
  EXPECT_EQ(sleeper_.slept, std::chrono::seconds(3));
}

TEST_F(RestorePointUiTest, CreatedPointKeepsTheProgressTextAndDoesNotWait) {
  EXPECT_TRUE(create(true, sim::PromptAnswer::accept));
  // The progress text is still the last one set, so success adds no message of its own and needs
  // no pause to show one.
  EXPECT_EQ(status_.text().toStdString(), translations::get_text("creating_restore_point", "en"));
  EXPECT_EQ(sleeper_.slept, std::chrono::nanoseconds(0));
  EXPECT_EQ(machine_->restore_points().size(), 1u);
}

}  // namespace

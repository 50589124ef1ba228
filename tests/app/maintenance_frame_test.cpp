#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app/page_builder.h"
#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "views/maintenance_view.h"
#include "views/menu.h"
#include "views/overlay_host.h"
#include "views/switch_cache.h"

namespace {

class KeptProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override { return true; }
};

constexpr const char* kApproved =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";

// The whole window with the Maintenance page, the disclaimer accepted before.
class MaintenanceFrameTest : public test_support::QtTest {
 protected:
  MaintenanceFrameTest() {
    std::ofstream(sandbox_.path() / "app_settings.json")
        << R"({"language": "en", "disclaimer_accepted": true})";
    builder_ = std::make_unique<app::PageBuilder>(
        app::AppEnvironment{.windows = *machine_,
                            .process_tree = tree_,
                            .data_dir = sandbox_.path(),
                            .assets_dir = sandbox_.path(),
                            .builders = {views::maintenance_view_builder()}});
    builder_->main();
    builder_->page().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&builder_->page()));
  }

  // A key as the user presses it, a second after the last: the navigation ignores repeats.
  void press(Qt::Key key) {
    machine_->virtual_clock()->advance(std::chrono::seconds(1));
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &builder_->page(), key);
  }
  QWidget* view() { return builder_->page().findChild<QWidget*>("maintenance"); }
  QList<QWidget*> rows() { return view()->findChildren<QWidget*>("startup_row"); }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
  KeptProcessTree tree_;
  std::unique_ptr<app::PageBuilder> builder_;
};

// Showing the page loads the startup list; the arrows walk its rows and the buttons, Enter
// switches a row through its handler and presses a button as a click would.
TEST_F(MaintenanceFrameTest, KeyboardWalksTheStartupRowsAndTheButtons) {
  builder_->on_menu_click(*views::menu_index("maintenance"));
  ASSERT_TRUE(test_support::process_events_until(
      [this] { return rows().size() == 11 && rows().back()->isVisible(); }));
  EXPECT_EQ(view()->findChild<QLabel*>("startup_apps_status")->text(), "9 enabled / 11 total");

  press(Qt::Key_Right);  // the buttons: Disable Recommended
  press(Qt::Key_Down);   // the first row: Discord
  press(Qt::Key_Return);
  EXPECT_FALSE(views::row_switch(rows().front())->isChecked());
  const auto approval =
      machine_->raw_registry().read(platform::Hive::current_user, kApproved, "Discord");
  ASSERT_TRUE(approval.ok());
  EXPECT_EQ(approval.value.as<std::vector<std::uint8_t>>()->front(), 3);
  EXPECT_EQ(view()->findChild<QLabel*>("maintenance_status")->text(), "✓ Disabled Discord");

  for (int i = 0; i < 11; ++i) press(Qt::Key_Down);  // past the last row: Clean Temp
  press(Qt::Key_Down);                               // below it: SFC Scan
  press(Qt::Key_Return);
  views::OverlayDialog* dialog = builder_->page().overlays().top_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->objectName(), "confirmation_dialog");
  press(Qt::Key_Escape);
  EXPECT_EQ(builder_->page().overlays().dialog_count(), 0);
  EXPECT_FALSE(builder_->state().is_busy());
  for (const auto& command : machine_->command_history()) {
    EXPECT_NE(command, (std::vector<std::string>{"cmd.exe", "/c", "sfc", "/scannow"}));
  }
}

}  // namespace

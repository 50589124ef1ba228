#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>

#include "frame_fixture.h"
#include "test_support/log_capture.h"
#include "translations/translations.h"
#include "views/maintenance_view.h"
#include "views/overlay_host.h"
#include "views/switch_cache.h"
#include "views/ui_helpers.h"

namespace {

constexpr const char* kApproved =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";

// The whole window with the Maintenance page.
class MaintenanceFrameTest : public test_support::FrameTest {
 protected:
  MaintenanceFrameTest() : FrameTest({views::maintenance_view_builder()}) {}

  QWidget* view() { return FrameTest::view("maintenance"); }
  QList<QWidget*> rows() { return view()->findChildren<QWidget*>("startup_row"); }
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
  escape_confirmation();
  for (const auto& command : machine_->command_history()) {
    EXPECT_NE(command, (std::vector<std::string>{"cmd.exe", "/c", "sfc", "/scannow"}));
  }
}

// The settings dialog's language change reaches the page: its captions and titles follow.
TEST_F(MaintenanceFrameTest, TheLanguageChangeReTextsThePage) {
  const test_support::LogCapture log("main");
  QTest::mouseClick(builder_->page().sidebar().settings_button(), Qt::LeftButton);
  for (const char* lang : {"de", "ja"}) {
    SCOPED_TRACE(lang);
    apply_language(lang);
    const auto text = [lang](const char* key) {
      return views::to_qstring(translations::get_text(key, lang));
    };
    EXPECT_EQ(view()->findChild<QLabel*>("maintenance_title")->text(), text("maintenance"));
    EXPECT_EQ(view()->findChild<QPushButton*>("dism_repair")->text(), text("dism_repair"));
    EXPECT_NE(text("dism_repair"), views::to_qstring(translations::get_text("dism_repair", "en")));
  }
  EXPECT_TRUE(log.has("Language change complete. Rebuilt: [Maintenance], Failed: []"));
}

}  // namespace

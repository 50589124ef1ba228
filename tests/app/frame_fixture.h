#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "app/page_builder.h"
#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "views/menu.h"
#include "views/overlay_host.h"
#include "views/settings_dialog.h"

namespace test_support {

class KeptProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override { return true; }
};

// The whole window on a fresh simulated PC with the screens of `builders`, the disclaimer
// accepted before.
class FrameTest : public QtTest {
 protected:
  explicit FrameTest(std::vector<views::ViewBuilder> builders) {
    std::ofstream(sandbox_.path() / "app_settings.json")
        << R"({"language": "en", "disclaimer_accepted": true})";
    builder_ =
        std::make_unique<app::PageBuilder>(app::AppEnvironment{.windows = *machine_,
                                                               .process_tree = tree_,
                                                               .data_dir = sandbox_.path(),
                                                               .assets_dir = sandbox_.path(),
                                                               .builders = std::move(builders)});
    builder_->main();
    builder_->page().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&builder_->page()));
  }

  void show(const char* view_id) { builder_->on_menu_click(*views::menu_index(view_id)); }
  // A key as the user presses it, a second after the last: the navigation ignores repeats.
  void press(Qt::Key key) {
    machine_->virtual_clock()->advance(std::chrono::seconds(1));
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &builder_->page(), key);
  }
  QWidget* view(const char* id) { return builder_->page().findChild<QWidget*>(id); }
  // A confirmation is open: Escape closes it and nothing starts.
  void escape_confirmation() {
    views::OverlayDialog* dialog = builder_->page().overlays().top_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "confirmation_dialog");
    press(Qt::Key_Escape);
    EXPECT_EQ(builder_->page().overlays().dialog_count(), 0);
    EXPECT_FALSE(builder_->state().is_busy());
  }
  // Chooses the language in the settings dialog (open) and applies it, until every screen
  // has its new texts.
  void apply_language(const char* lang) {
    builder_->language_dropdown()->set_value(lang);
    QTest::mouseClick(builder_->settings_controls().apply_btn, Qt::LeftButton);
    ASSERT_TRUE(process_events_until(
        [this] { return builder_->settings_controls().apply_btn->isEnabled(); }));
  }

  Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
  KeptProcessTree tree_;
  std::unique_ptr<app::PageBuilder> builder_;
};

}  // namespace test_support

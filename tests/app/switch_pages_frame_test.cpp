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
#include "views/optimization_views.h"
#include "views/overlay_host.h"
#include "views/switch_cache.h"

namespace {

// The whole window with the three switch pages.
class SwitchPagesFrameTest : public test_support::FrameTest {
 protected:
  SwitchPagesFrameTest()
      : FrameTest({views::quick_optimize_view_builder(), views::full_optimize_view_builder(),
                   views::debloat_view_builder()}) {
    // The pre-warm fills the three caches.
    EXPECT_TRUE(test_support::process_events_until([this] {
      std::lock_guard guard(builder_->state().state_lock);
      const auto& state = builder_->state();
      return state.cache_quick && state.cache_full && state.cache_debloat;
    }));
  }
};

TEST_F(SwitchPagesFrameTest, SidebarOpensEachPageBuiltBeforeItIsShown) {
  for (const char* id : {"quick_optimize", "full_optimize", "debloat"}) {
    show(id);
    ASSERT_NE(view(id), nullptr) << id;
    EXPECT_TRUE(view(id)->isVisible()) << id;
  }
  EXPECT_EQ(builder_->switcher().find("quick_optimize")->switch_containers->size(), 18u);
}

TEST_F(SwitchPagesFrameTest, FreshCachesShowTheCachedStatesAtOnce) {
  {
    std::lock_guard guard(builder_->state().state_lock);
    (*builder_->state().cache_quick)["quick_gamemode"] = true;
    builder_->state().cache_quick->erase("quick_power");
  }
  builder_->quick_optimize_options()["quick_power"] = false;
  show("quick_optimize");
  const auto& rows = *builder_->switcher().find("quick_optimize")->switch_containers;
  for (QWidget* row : rows) {
    const std::string key = row->property("key").toString().toStdString();
    if (key == "quick_gamemode") {
      EXPECT_TRUE(views::row_switch(row)->isChecked());
    }
    if (key == "quick_power") {
      EXPECT_FALSE(views::row_switch(row)->isChecked()) << "kept";
    }
  }
  EXPECT_TRUE(builder_->quick_optimize_options()["quick_gamemode"].get<bool>());
}

TEST_F(SwitchPagesFrameTest, EnterFlipsTheFocusedRowAndPressesApply) {
  show("quick_optimize");
  const bool before = builder_->quick_optimize_options()["quick_power"].get<bool>();
  press(Qt::Key_Right);  // into the rows: Power, the first of the left column
  press(Qt::Key_Return);
  EXPECT_NE(builder_->quick_optimize_options()["quick_power"].get<bool>(), before);

  for (int i = 0; i < 9; ++i) press(Qt::Key_Down);  // past the last row to the buttons
  press(Qt::Key_Return);
  escape_confirmation();
}

TEST_F(SwitchPagesFrameTest, TheLanguageChangeReTextsEverySwitchPage) {
  const test_support::LogCapture log("main");
  QTest::mouseClick(builder_->page().sidebar().settings_button(), Qt::LeftButton);
  ASSERT_EQ(builder_->page().overlays().top_dialog(), builder_->settings_dialog());
  const std::vector<std::pair<const char*, const char*>> pages = {
      {"quick_optimize", "apply_changes"},
      {"full_optimize", "apply_changes"},
      {"debloat", "debloat_apply_changes"}};
  for (const char* lang : {"de", "ja"}) {
    SCOPED_TRACE(lang);
    apply_language(lang);
    for (const auto& [view_id, key] : pages) {
      const views::ViewParts* parts = builder_->switcher().find(view_id);
      ASSERT_NE(parts, nullptr);
      ASSERT_TRUE(parts->buttons && !parts->buttons->empty());
      EXPECT_EQ(parts->buttons->front()->text().toStdString(), translations::get_text(key, lang))
          << view_id;
      EXPECT_NE(parts->buttons->front()->text().toStdString(), translations::get_text(key, "en"));
    }
  }
  EXPECT_TRUE(
      log.has("Language change complete. Rebuilt: [Quick Optimize, Debloat, Full Optimize], "
              "Failed: []"));
}

}  // namespace

#include <gtest/gtest.h>

#include "optimizers/gaming_tweak_cases.h"
#include "test_support/engine_fixture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using test_support::gaming_tweak_cases;
using test_support::Kept;
using test_support::row_of;
using test_support::TweakCase;

class GamingTweaksTest : public test_support::EngineTest {
 protected:
  bool probe(const TweakCase& c) { return row_of(c.key).probe(*engine_); }
  bool apply(const TweakCase& c) { return row_of(c.key).applier(*engine_); }
  bool restore(const TweakCase& c) { return row_of(c.key).restorer(*engine_); }
};

TEST_F(GamingTweaksTest, EachTweakAppliesAndRestoresAsAdministrator) {
  machine_->set_admin(true);
  for (const auto& c : gaming_tweak_cases()) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(probe(c), c.stock_in_force);
    EXPECT_TRUE(apply(c));
    EXPECT_TRUE(probe(c));
    EXPECT_TRUE(restore(c));
    EXPECT_FALSE(probe(c));
    for (const auto& kept : c.after_restore) {
      EXPECT_EQ(read(kept.hive, kept.path, kept.name), kept.value) << kept.name;
    }
  }
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

TEST_F(GamingTweaksTest, StandardUserQueuesMachineWritesUntilOnePromptIsAccepted) {
  for (const auto& c : gaming_tweak_cases()) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(apply(c));
    EXPECT_EQ(probe(c), !c.machine_hive);
  }
  EXPECT_TRUE(engine_->_flush_elevated_operations());
  EXPECT_EQ(machine_->prompts_shown(), 1);
  for (const auto& c : gaming_tweak_cases()) EXPECT_TRUE(probe(c)) << c.key;
}

TEST_F(GamingTweaksTest, RefusedUserWriteFailsTheTweakExceptFocusAssist) {
  // A user value that is unreadable and unwritable stands for any refused per-user write.
  machine_->set_admin(false);
  machine_->deny_user_writes(R"(SOFTWARE\Microsoft\GameBar)");
  EXPECT_FALSE(engine_->_enable_game_mode());
  EXPECT_FALSE(engine_->_disable_game_bar());
  machine_->deny_user_writes(R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Quiet Hours)");
  EXPECT_TRUE(engine_->_enable_focus_assist_gaming());
  EXPECT_FALSE(engine_->_is_focus_assist_gaming_enabled());
}

TEST_F(GamingTweaksTest, ProbesReadValuesAsTheirRulesSay) {
  auto& raw = machine_->raw_registry();
  const std::string visual = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects)";
  ASSERT_EQ(raw.write(Hive::current_user, visual, "VisualFXSetting", RegValue::dword(2)),
            platform::RegStatus::ok);
  EXPECT_TRUE(engine_->_is_visual_effects_optimized());

  ASSERT_EQ(raw.write(Hive::current_user, R"(Control Panel\Desktop\WindowMetrics)", "MinAnimate",
                      RegValue::dword(0)),
            platform::RegStatus::ok);
  ASSERT_EQ(raw.write(Hive::current_user,
                      R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)",
                      "TaskbarAnimations", RegValue::dword(0)),
            platform::RegStatus::ok);
  EXPECT_TRUE(engine_->_is_animations_disabled());

  ASSERT_EQ(raw.delete_value(Hive::current_user, R"(SOFTWARE\Microsoft\Avalon.Graphics)",
                             "DisableHWAcceleration"),
            platform::RegStatus::ok);
  EXPECT_TRUE(engine_->_is_hwaccel_enabled());
}

TEST_F(GamingTweaksTest, FocusAssistLeavesFullscreenProbeAlone) {
  machine_->set_admin(true);
  EXPECT_TRUE(engine_->_enable_focus_assist_gaming());
  EXPECT_FALSE(engine_->_is_fullscreen_optimizations_disabled());
}

}  // namespace
}  // namespace optimizers

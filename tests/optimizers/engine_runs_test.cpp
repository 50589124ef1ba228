#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support/engine_fixture.h"
#include "utils/registry.h"

namespace optimizers {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

using Calls = std::vector<std::pair<std::string, int>>;

ProgressCallback recorder(Calls& calls) {
  return [&calls](const std::string& label, int percent) { calls.emplace_back(label, percent); };
}

class EngineRunsTest : public test_support::EngineTest {
 protected:
  // The Quick record that matches the fresh machine: nothing wanted but hardware acceleration.
  OptionsRecord matching_quick_record() {
    OptionsRecord record;
    record.values = engine_->get_quick_optimize_states();
    return record;
  }
};

TEST_F(EngineRunsTest, MatchingRecordNeedsNoChanges) {
  Calls calls;
  const auto result =
      engine_->quick_optimize_bidirectional(matching_quick_record(), recorder(calls));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.message, "No changes needed");
  EXPECT_TRUE(result.applied.empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(machine_->prompts_shown(), 0);
}

TEST_F(EngineRunsTest, WantedAndInForceDecideTheDirection) {
  // wanted & off -> apply; missing & on -> restore; wanted & on, unwanted & off -> nothing.
  OptionsRecord record;
  record.values = {{"quick_gamemode", true}, {"quick_transparency", false}};
  ASSERT_TRUE(engine_->_is_hwaccel_enabled());
  Calls calls;
  const auto result = engine_->quick_optimize_bidirectional(record, recorder(calls));
  EXPECT_THAT(result.applied,
              ElementsAre("Enabling Game Mode...", "Disabling hardware acceleration..."));
  EXPECT_THAT(calls,
              ElementsAre(Pair("Enabling Game Mode...", 0),
                          Pair("Disabling hardware acceleration...", 50), Pair("Complete!", 100)));
  EXPECT_TRUE(engine_->_is_game_mode_enabled());
  EXPECT_FALSE(engine_->_is_hwaccel_enabled());

  record.values["quick_hwaccel"] = true;
  const auto again = engine_->quick_optimize_bidirectional(record, {});
  EXPECT_THAT(again.applied, ElementsAre("Enabling hardware acceleration..."));
}

TEST_F(EngineRunsTest, QueuedMachineWritesCostOnePromptAtTheEnd) {
  OptionsRecord quick = matching_quick_record();
  quick.values["quick_cpu_priority"] = true;
  Calls calls;
  const auto result = engine_->quick_optimize_bidirectional(quick, recorder(calls));
  EXPECT_TRUE(result.success);
  EXPECT_THAT(
      calls, ElementsAre(Pair("Optimizing CPU priority for gaming...", 0),
                         Pair("Applying registry changes (admin)...", 99), Pair("Complete!", 100)));
  EXPECT_EQ(machine_->prompts_shown(), 1);
  EXPECT_TRUE(engine_->_is_cpu_priority_optimized());
}

TEST_F(EngineRunsTest, DeclinedPromptAddsOneErrorAndKeepsTheAppliedLabels) {
  machine_->set_prompt({sim::PromptAnswer::decline});
  OptionsRecord full;
  full.values = engine_->get_full_optimize_states();
  full.values["gaming_presence_writer"] = true;
  full.values["gaming_focus_assist"] = true;
  const auto result = engine_->full_optimize_bidirectional(full, {});
  EXPECT_FALSE(result.success);
  EXPECT_THAT(result.applied, ElementsAre("Disabling GameBar Presence Writer...",
                                          "Enabling Focus Assist Gaming mode..."));
  EXPECT_THAT(result.errors, ElementsAre(std::string(kAdminPrivilegesError)));
  EXPECT_FALSE(engine_->_is_gamebar_presence_writer_disabled());
}

TEST_F(EngineRunsTest, ActionRunGoesOnAfterAFailureAndReportsNoStaleDnsResult) {
  engine_->_dns_selected = DnsSelected{"google", "Google", 12};
  const auto result = engine_->_execute_actions({
      {"First...", []() -> bool { throw std::runtime_error("boom"); }},
      {"Second...", [] { return false; }},
      {"Third...", [] { return true; }},
  });
  EXPECT_THAT(result.errors, ElementsAre("First...", "Second..."));
  EXPECT_THAT(result.applied, ElementsAre("Third..."));
  EXPECT_FALSE(result.dns_selected);
  EXPECT_FALSE(result.dns_benchmark);
}

TEST_F(EngineRunsTest, GettersAnswerEveryRowOfTheirPage) {
  EXPECT_EQ(engine_->get_quick_optimize_states().size(),
            engine_->switch_rows(SwitchPage::quick).size());
  EXPECT_EQ(engine_->get_full_optimize_states().size(),
            engine_->switch_rows(SwitchPage::full).size());
  EXPECT_EQ(engine_->get_nuclear_service_states().size(),
            engine_->switch_rows(SwitchPage::debloat).size());
}

TEST_F(EngineRunsTest, CopilotAndRecallExistOnlyOnWindows11) {
  const std::vector<std::string> ai_keys = {"disable_copilot", "disable_recall"};
  for (const bool windows11 : {false, true}) {
    SCOPED_TRACE(windows11 ? "Windows 11" : "Windows 10");
    machine_->set_version(windows11 ? platform::VersionNumbers{10, 0, 22631}
                                    : platform::VersionNumbers{10, 0, 19045});
    version_ = std::make_unique<utils::WindowsVersion>(machine_->system());
    engine_ = std::make_unique<Torvane>(*machine_, *version_);
    machine_->set_admin(true);
    OptionsRecord record;
    record.values = engine_->get_nuclear_service_states();
    for (const auto& key : ai_keys) {
      EXPECT_EQ(record.values.contains(key), windows11) << key;
      record.values[key] = true;
    }
    EXPECT_TRUE(record.values.contains("disable_xbox")) << "the other rows stay";
    const auto result = engine_->nuclear_optimize(record);
    for (const char* label : {"Disabling Windows Copilot...", "Disabling Windows Recall..."}) {
      const bool ran =
          std::ranges::count(result.applied, label) + std::ranges::count(result.errors, label);
      EXPECT_EQ(ran, windows11 ? 1 : 0) << label;
    }
    EXPECT_EQ(engine_->_is_copilot_disabled(), windows11);
    EXPECT_EQ(engine_->_is_recall_disabled(), windows11);
  }
}

class FakeTimer final : public TimerResolver {
 public:
  bool set_timer_resolution(double ms, bool monitoring, bool registry) override {
    calls.push_back({ms, monitoring, registry});
    return answer;
  }
  std::pair<bool, std::string> install_with_persistence(double ms, bool registry) override {
    installs.push_back(ms);
    install_registry.push_back(registry);
    return install_answer;
  }
  struct Call {
    double ms;
    bool monitoring;
    bool registry;
  };
  std::vector<Call> calls;
  bool answer = true;
  std::vector<double> installs;
  std::vector<bool> install_registry;
  std::pair<bool, std::string> install_answer{true, "Persistence installed (0.5ms on startup)"};
};

class OptimizeAllTest : public EngineRunsTest {
 protected:
  TimerResolver* timer_resolver() override { return &timer_; }
  FakeTimer timer_;
};

nlohmann::json issue(const char* title, const char* fix_action, bool fixable = true) {
  return {{"title", title}, {"fix_action", fix_action}, {"fixable", fixable}};
}

TEST_F(OptimizeAllTest, FixesKnownKeysAndListsUnknownOnesAsErrors) {
  Calls calls;
  const auto result = engine_->optimize_all(
      {issue("Game Mode off", "quick_gamemode"), issue("Hidden", "quick_visual", false),
       issue("Mystery", "no_such_fix"), issue("Startup: Bad", "startup_app_disable:{not json")},
      recorder(calls));
  EXPECT_THAT(calls,
              ElementsAre(Pair("Game Mode off", 0), Pair("Mystery", 33), Pair("Startup: Bad", 66),
                          Pair("Setting timer resolution...", 93),
                          Pair("Cleaning temp files...", 95), Pair("Cleaning shader caches...", 97),
                          Pair("Applying registry changes (admin)...", 99), Pair("Complete", 100)));
  EXPECT_THAT(result.applied, ElementsAre("Game Mode off", "Timer resolution 0.5ms",
                                          "Clean temp files", "Clean shader caches"));
  EXPECT_THAT(result.errors, ElementsAre("Mystery", "Startup: Bad"));
  EXPECT_THAT(result.failed_fixes, ElementsAre("no_such_fix", "startup_app_disable:{not json"));
  EXPECT_EQ(result.total_fixed, 4);
  EXPECT_EQ(result.total_errors, 2);
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(engine_->_is_game_mode_enabled());
  EXPECT_FALSE(engine_->_is_visual_effects_optimized());
  ASSERT_EQ(timer_.calls.size(), 1u);
  EXPECT_EQ(timer_.calls[0].ms, 0.5);
  EXPECT_TRUE(timer_.calls[0].monitoring);
  // The system-wide value went through the run's one batch, not a prompt of the tool's own.
  EXPECT_FALSE(timer_.calls[0].registry);
  EXPECT_EQ(machine_->prompts_shown(), 1);
  EXPECT_EQ(
      utils::read_registry(machine_->raw_registry(), HKLM, kGlobalTimerKey, kGlobalTimerValue),
      platform::RegValue::dword(1));
}

TEST_F(OptimizeAllTest, EmptyListStillRunsTheClosingStepsAndARefusedTimerAddsNothing) {
  timer_.answer = false;
  const auto result = engine_->optimize_all({});
  EXPECT_THAT(result.applied, ElementsAre("Clean temp files", "Clean shader caches"));
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(result.total_fixed, 2);
}

TEST_F(OptimizeAllTest, TimerFixKeysGoToTheTimerTool) {
  timer_.install_answer = {true, "Persistence installed but registry key failed (run as admin)"};
  EXPECT_TRUE(engine_->_apply_fix("install_timer_persistence"));
  EXPECT_THAT(timer_.installs, ElementsAre(0.5));
  EXPECT_THAT(timer_.install_registry, ElementsAre(false));  // the run's timer step sets it
  timer_.install_answer = {false, "Could not create startup launcher"};
  EXPECT_FALSE(engine_->_apply_fix("install_timer_persistence"));

  EXPECT_TRUE(engine_->_apply_fix("apply_timer_resolution"));
  ASSERT_EQ(timer_.calls.size(), 1u);
  EXPECT_TRUE(timer_.calls[0].monitoring);
  EXPECT_FALSE(timer_.calls[0].registry);
}

TEST_F(EngineRunsTest, TimerFixKeysFailWithoutATimerTool) {
  EXPECT_FALSE(engine_->_apply_fix("install_timer_persistence"));
  EXPECT_FALSE(engine_->_apply_fix("apply_timer_resolution"));
}

TEST_F(OptimizeAllTest, DnsFixLeavesTheActionRunsFieldsAlone) {
  machine_->set_admin(true);
  int slot_calls = 0;
  engine_->_dns_benchmark_callback = [&](const std::string&, const std::string&,
                                         const std::optional<std::string>&, const std::string&,
                                         bool) { ++slot_calls; };
  const auto result = engine_->optimize_all({issue("Gaming DNS", "network_dns_gaming")});
  EXPECT_THAT(result.applied, ::testing::Contains("Gaming DNS"));
  EXPECT_FALSE(engine_->_dns_selected);
  EXPECT_FALSE(engine_->_dns_benchmark_results);
  EXPECT_EQ(slot_calls, 0);
}

TEST_F(OptimizeAllTest, DeclinedPromptKeepsQueuedFixesApplied) {
  machine_->set_prompt({sim::PromptAnswer::decline});
  Calls calls;
  const auto result =
      engine_->optimize_all({issue("CPU priority", "quick_cpu_priority")}, recorder(calls));
  EXPECT_THAT(result.applied, ::testing::Contains("CPU priority"));
  EXPECT_THAT(result.errors, ElementsAre(std::string(kAdminPrivilegesError)));
  // Its changes never ran: the fix itself did not take effect.
  EXPECT_THAT(result.failed_fixes, ElementsAre("quick_cpu_priority"));
  EXPECT_THAT(calls, ::testing::Contains(Pair("Applying registry changes (admin)...", 99)));
  EXPECT_EQ(calls.back(), std::make_pair(std::string("Complete"), 100));
}

}  // namespace
}  // namespace optimizers

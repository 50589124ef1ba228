#include "optimizers/restore_point.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "optimizers/system_access.h"
#include "platform/sim/machine.h"
#include "test_support/sandbox.h"
#include "utils/registry.h"

namespace optimizers {
namespace {

class RestorePointTest : public ::testing::Test {
 protected:
  void SetUp() override { machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()}); }

  void remove_dll(const char* name) {
    std::filesystem::remove(machine_->host_path(std::string("C:\\Windows\\System32\\") + name));
  }

  bool create(const std::string& description = kDefaultRestorePointDescription) {
    return RestorePoints(*machine_).create_restore_point(description);
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
};

struct Case {
  const char* name;
  bool admin;
  bool dlls;
  sim::PromptAnswer prompt;
  bool already_made_today;
  bool created;
  std::optional<std::string> reason;
};

TEST_F(RestorePointTest, AnswerAndSkipReasonFollowRightsDllsAndOutcome) {
  using sim::PromptAnswer;
  const Case cases[] = {
      {"admin", true, true, PromptAnswer::accept, false, true, std::nullopt},
      {"admin, made today", true, true, PromptAnswer::accept, true, false, "throttled"},
      {"admin, no DLLs", true, false, PromptAnswer::accept, false, false, std::nullopt},
      {"user, accepted", false, true, PromptAnswer::accept, false, true, std::nullopt},
      {"user, declined", false, true, PromptAnswer::decline, false, false, "no_admin"},
      {"user, made today", false, true, PromptAnswer::accept, true, false, "throttled"},
      {"user, no DLLs", false, false, PromptAnswer::accept, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    machine_->set_admin(c.admin);
    machine_->set_prompt({c.prompt});
    if (!c.dlls) remove_dll("srwmi.dll");
    if (c.already_made_today) {
      machine_->set_admin(true);
      ASSERT_TRUE(create("earlier"));
      machine_->set_admin(c.admin);
    }
    const auto before = machine_->restore_points().size();
    EXPECT_EQ(create(), c.created);
    EXPECT_EQ(RestorePoints::last_skip_reason(), c.reason);
    EXPECT_EQ(machine_->restore_points().size(), before + (c.created ? 1 : 0));
    if (!c.dlls) {
      EXPECT_EQ(machine_->prompts_shown(), 0);
    }
  }
}

// Only a point Windows declined for one made within 24 hours is "throttled" (the table above).
TEST_F(RestorePointTest, OtherAdministratorFailuresGiveNoReason) {
  struct Failure {
    const char* name;
    std::function<void(sim::Machine&)> cause;
    std::optional<std::string> reason;
  };
  const Failure failures[] = {
      {"System Restore off by policy",
       [](sim::Machine& m) {
         ASSERT_EQ(m.raw_registry().write(platform::Hive::local_machine,
                                          R"(SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore)",
                                          "DisableSR", platform::RegValue::dword(1)),
                   platform::RegStatus::ok);
       },
       std::nullopt},
      {"PowerShell outlasting the wait",
       [](sim::Machine& m) { m.set_command_latency("powershell", std::chrono::seconds(121)); },
       std::nullopt},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    SetUp();
    machine_->set_admin(true);
    failure.cause(*machine_);
    EXPECT_FALSE(create());
    EXPECT_EQ(RestorePoints::last_skip_reason(), failure.reason);
    EXPECT_EQ(machine_->prompts_shown(), 0);
  }
}

TEST_F(RestorePointTest, DescriptionReachesPowerShellWithItsQuotesDoubled) {
  machine_->set_admin(true);
  ASSERT_TRUE(create("Torvane - Quick Optimize"));
  ASSERT_TRUE(machine_->virtual_clock());
  machine_->virtual_clock()->advance(std::chrono::hours(25));
  ASSERT_TRUE(create("Gamer's Torvane - Full Optimize"));
  const auto points = machine_->restore_points();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].description, "Torvane - Quick Optimize");
  EXPECT_EQ(points[1].description, "Gamer's Torvane - Full Optimize");
}

TEST_F(RestorePointTest, ElevatedPowerShellOutlastingTheWaitIsNoAdmin) {
  machine_->set_command_latency("powershell", std::chrono::seconds(121));
  EXPECT_FALSE(create());
  EXPECT_EQ(RestorePoints::last_skip_reason(), "no_admin");
}

TEST_F(RestorePointTest, SystemProtectionOffIsSwitchedOnByTheAdministratorPath) {
  machine_->set_admin(true);
  machine_->set_system_restore_enabled(false);
  EXPECT_TRUE(create());
  EXPECT_TRUE(machine_->system_restore_enabled());
}

TEST_F(RestorePointTest, EachCallStartsWithoutAReason) {
  machine_->set_prompt({sim::PromptAnswer::decline});
  EXPECT_FALSE(create());
  ASSERT_EQ(RestorePoints::last_skip_reason(), "no_admin");
  machine_->set_prompt({sim::PromptAnswer::accept});
  EXPECT_TRUE(create());
  EXPECT_EQ(RestorePoints::last_skip_reason(), std::nullopt);
}

// Without rights the point leads the engine's next batch: one prompt for both, and the batch's
// other lines run whatever became of the point.
TEST_F(RestorePointTest, QueuedPointSharesTheBatchPrompt) {
  using sim::PromptAnswer;
  struct BatchCase {
    const char* name;
    PromptAnswer prompt;
    bool already_made_today;
    StepState state;
    bool batch_ran;
  };
  const BatchCase cases[] = {
      {"accepted", PromptAnswer::accept, false, StepState::succeeded, true},
      {"made today", PromptAnswer::accept, true, StepState::failed, true},
      {"declined", PromptAnswer::decline, false, StepState::not_run, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    machine_->set_prompt({c.prompt});
    if (c.already_made_today) {
      machine_->set_admin(true);
      ASSERT_TRUE(create("earlier"));
      machine_->set_admin(false);
    }
    const auto before = machine_->restore_points().size();
    const auto state = RestorePoints(*machine_).queue_with_elevated_batch("Before Optimize");
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, StepState::pending);
    SystemAccess access(*machine_);
    ASSERT_TRUE(access._write_registry(Hive::local_machine, "SOFTWARE\\Torvane", "Probe", 1));
    EXPECT_EQ(access._flush_elevated_operations(), c.batch_ran);
    EXPECT_EQ(*state, c.state);
    EXPECT_EQ(machine_->prompts_shown(), 1);
    const auto points = machine_->restore_points();
    ASSERT_EQ(points.size(), before + (c.state == StepState::succeeded ? 1 : 0));
    if (c.state == StepState::succeeded) {
      EXPECT_EQ(points.back().description, "Before Optimize");
    }
    EXPECT_EQ(utils::read_registry(machine_->raw_registry(), Hive::local_machine,
                                   "SOFTWARE\\Torvane", "Probe")
                  .has_value(),
              c.batch_ran);
  }
  SetUp();
  remove_dll("srcore.dll");
  EXPECT_FALSE(RestorePoints(*machine_).queue_with_elevated_batch());
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

}  // namespace
}  // namespace optimizers

#include "optimizers/restore_point.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "test_support/sandbox.h"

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
    if (!c.dlls) EXPECT_EQ(machine_->prompts_shown(), 0);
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

}  // namespace
}  // namespace optimizers

// The Copilot and Recall policies: which values decide the probes, the read-backs, and the
// values the restorers write back.
#include <gtest/gtest.h>

#include "test_support/engine_fixture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegStatus;
using platform::RegValue;

constexpr const char* kUserCopilot = R"(SOFTWARE\Policies\Microsoft\Windows\WindowsCopilot)";
constexpr const char* kRecall = R"(SOFTWARE\Policies\Microsoft\Windows\WindowsAI)";

class CopilotRecallTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    machine_->set_admin(true);
  }
  void write(Hive hive, const char* path, const char* name, std::uint32_t value) {
    ASSERT_EQ(machine_->raw_registry().write(hive, path, name, RegValue::dword(value)),
              RegStatus::ok);
  }
};

TEST_F(CopilotRecallTest, OnlyTheUserPolicyDecidesCopilot) {
  write(Hive::local_machine, kUserCopilot, "TurnOffWindowsCopilot", 1);
  EXPECT_FALSE(engine_->_is_copilot_disabled());
  EXPECT_TRUE(engine_->_disable_copilot());
  EXPECT_EQ(read(Hive::current_user, kUserCopilot, "TurnOffWindowsCopilot"), RegValue::dword(1));
  EXPECT_TRUE(engine_->_is_copilot_disabled());
}

TEST_F(CopilotRecallTest, RestoringCopilotWritesTheCosmeticValuesBackAndDeletesTheRest) {
  ASSERT_TRUE(engine_->_disable_copilot());
  EXPECT_EQ(
      read(Hive::current_user, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)",
           "ShowCopilotButton"),
      RegValue::dword(0));
  ASSERT_TRUE(engine_->_restore_copilot());
  EXPECT_EQ(
      read(Hive::current_user, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)",
           "ShowCopilotButton"),
      RegValue::dword(1));
  EXPECT_EQ(
      read(Hive::current_user, R"(SOFTWARE\Microsoft\Windows\Shell\Copilot)", "IsCopilotAvailable"),
      RegValue::dword(1));
  EXPECT_FALSE(read(Hive::local_machine, kUserCopilot, "TurnOffWindowsCopilot"));
  EXPECT_FALSE(read(Hive::local_machine, R"(SOFTWARE\Microsoft\Windows\Shell\Copilot\BingChat)",
                    "IsUserEligible"));
}

TEST_F(CopilotRecallTest, RecallNeedsAllThreeValues) {
  write(Hive::current_user, kRecall, "DisableAIDataAnalysis", 1);
  EXPECT_FALSE(engine_->_is_recall_disabled());
  write(Hive::current_user, kRecall, "AllowRecallEnablement", 0);
  write(Hive::current_user, kRecall, "TurnOffSavingSnapshots", 0);
  EXPECT_FALSE(engine_->_is_recall_disabled());
  EXPECT_TRUE(engine_->_disable_recall());
  EXPECT_EQ(read(Hive::current_user, kRecall, "TurnOffSavingSnapshots"), RegValue::dword(1));
  EXPECT_TRUE(engine_->_is_recall_disabled());
}

TEST_F(CopilotRecallTest, RestoringRecallWithoutThePolicyKeySucceeds) {
  ASSERT_FALSE(machine_->raw_registry().key_exists(Hive::current_user, kRecall));
  EXPECT_TRUE(engine_->_restore_recall());
}

// Something that writes the policy again right after each deletion, as a domain policy does.
class RewritingRegistry final : public platform::Registry {
 public:
  explicit RewritingRegistry(platform::Registry& inner) : inner_(inner) {}
  platform::RegResult<RegValue> read(Hive h, std::string_view p, std::string_view n) override {
    return inner_.read(h, p, n);
  }
  RegStatus write(Hive h, std::string_view p, std::string_view n, const RegValue& v) override {
    return inner_.write(h, p, n, v);
  }
  RegStatus write_existing(Hive h, std::string_view p, std::string_view n,
                           const RegValue& v) override {
    return inner_.write_existing(h, p, n, v);
  }
  RegStatus delete_value(Hive h, std::string_view p, std::string_view n) override {
    const auto before = inner_.read(h, p, n);
    const auto status = inner_.delete_value(h, p, n);
    if (before.ok() && h == Hive::current_user) (void)inner_.write(h, p, n, before.value);
    return status;
  }
  RegStatus delete_tree(Hive h, std::string_view p) override { return inner_.delete_tree(h, p); }
  platform::RegResult<std::vector<std::string>> subkeys(Hive h, std::string_view p) override {
    return inner_.subkeys(h, p);
  }
  platform::RegResult<std::vector<platform::NamedRegValue>> values(Hive h,
                                                                   std::string_view p) override {
    return inner_.values(h, p);
  }

 private:
  platform::Registry& inner_;
};

class RewritingWindows final : public platform::Windows {
 public:
  explicit RewritingWindows(platform::Windows& machine)
      : machine_(machine), registry_(machine.registry()) {}
  platform::Registry& registry() override { return registry_; }
  platform::Processes& processes() override { return machine_.processes(); }
  platform::Elevation& elevation() override { return machine_.elevation(); }
  platform::SystemInfo& system() override { return machine_.system(); }
  platform::FileSystem& files() override { return machine_.files(); }
  platform::Network& network() override { return machine_.network(); }
  platform::TaskScheduler& tasks() override { return machine_.tasks(); }
  platform::SystemLoad& load() override { return machine_.load(); }
  platform::Wmi& wmi() override { return machine_.wmi(); }
  platform::Accounts& accounts() override { return machine_.accounts(); }
  platform::Session& session() override { return machine_.session(); }
  platform::Shortcuts& shortcuts() override { return machine_.shortcuts(); }
  platform::Clock& clock() override { return machine_.clock(); }
  platform::Sleeper& sleeper() override { return machine_.sleeper(); }
  platform::Timer& timer() override { return machine_.timer(); }

 private:
  platform::Windows& machine_;
  RewritingRegistry registry_;
};

TEST_F(CopilotRecallTest, PolicyValueWrittenAgainAfterItsDeletionFailsTheRestorer) {
  RewritingWindows rewriting(*machine_);
  Torvane engine(rewriting, *version_);
  ASSERT_TRUE(engine._disable_copilot());
  ASSERT_TRUE(engine._disable_recall());
  EXPECT_FALSE(engine._restore_copilot());
  EXPECT_FALSE(engine._restore_recall());
  EXPECT_TRUE(engine._is_copilot_disabled());
  EXPECT_TRUE(engine._is_recall_disabled());
}

}  // namespace
}  // namespace optimizers

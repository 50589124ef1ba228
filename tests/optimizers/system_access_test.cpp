#include "optimizers/system_access.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "test_support/sandbox.h"
#include "utils/registry.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegType;
using platform::RegValue;

constexpr const char* kGameKey =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";
constexpr const char* kUserKey = R"(Software\Microsoft\GameBar)";

class SystemAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()});
    access_ = std::make_unique<SystemAccess>(*machine_);
    ASSERT_FALSE(SystemAccess::has_pending_elevated());
  }

  void TearDown() override {
    // The queues are process-wide: leave them empty for the next test.
    machine_->set_prompt({sim::PromptAnswer::decline});
    (void)access_->_flush_elevated_operations();
  }

  std::vector<std::filesystem::path> batch_files() const {
    std::vector<std::filesystem::path> files;
    const auto temp =
        machine_->host_path(*machine_->system().known_folder(platform::KnownFolder::temp));
    for (const auto& entry : std::filesystem::directory_iterator(temp)) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("trv_elev_") && name.ends_with(".bat")) files.push_back(entry.path());
    }
    return files;
  }

  std::optional<RegValue> read(Hive hive, const char* path, const char* name) {
    return utils::read_registry(machine_->raw_registry(), hive, path, name);
  }

  // Positions of the batch's lines among the commands the machine ran.
  std::vector<std::string> programs_run() const {
    std::vector<std::string> programs;
    for (const auto& args : machine_->command_history()) {
      if (!args.empty()) programs.push_back(args[0]);
    }
    return programs;
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<SystemAccess> access_;
};

TEST_F(SystemAccessTest, StandardUserQueuesMachineWritesAndWritesUserValuesDirectly) {
  EXPECT_TRUE(access_->_write_registry(Hive::local_machine, kGameKey, "SystemResponsiveness", 0));
  EXPECT_TRUE(access_->_write_registry(Hive::local_machine, kGameKey, "NetworkThrottlingIndex",
                                       std::int64_t{4294967295LL}));
  EXPECT_TRUE(access_->_write_registry(Hive::local_machine, kGameKey, "Label", std::string("x")));
  EXPECT_TRUE(access_->_write_registry(Hive::current_user, kUserKey, "AutoGameModeEnabled", 1));

  const auto pending = SystemAccess::pending_elevated();
  ASSERT_EQ(pending.writes.size(), 3u);
  EXPECT_EQ(pending.writes[0].type, RegType::dword);
  EXPECT_EQ(pending.writes[2].type, RegType::sz);
  EXPECT_EQ(read(Hive::current_user, kUserKey, "AutoGameModeEnabled"), RegValue::dword(1));
  EXPECT_FALSE(read(Hive::local_machine, kGameKey, "Label"));
}

TEST_F(SystemAccessTest, RefusedUserWriteFailsAndQueuesNothing) {
  EXPECT_FALSE(access_->_write_registry(Hive::current_user,
                                        R"(Software\Policies\Microsoft\Windows\WindowsCopilot)",
                                        "TurnOffWindowsCopilot", 1));
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

TEST_F(SystemAccessTest, DeletesTreatAMissingValueAsDoneAndQueueMachineFailures) {
  ASSERT_TRUE(access_->_write_registry(Hive::current_user, kUserKey, "Present", 1));
  EXPECT_TRUE(access_->_delete_registry_value(Hive::current_user, kUserKey, "Missing"));
  EXPECT_TRUE(access_->_delete_registry_value(Hive::current_user, kUserKey, "Present"));
  EXPECT_FALSE(read(Hive::current_user, kUserKey, "Present"));
  EXPECT_FALSE(SystemAccess::has_pending_elevated());

  EXPECT_FALSE(access_->_delete_registry_value(Hive::current_user, R"(Software\NoSuchKey)", "V"));
  EXPECT_FALSE(SystemAccess::has_pending_elevated());

  machine_->set_admin(true);
  EXPECT_TRUE(access_->_delete_registry_value(Hive::local_machine, R"(SOFTWARE\NoSuchKey)", "V"));
  const auto pending = SystemAccess::pending_elevated();
  ASSERT_EQ(pending.deletes.size(), 1u);
  EXPECT_EQ(pending.deletes[0].path, R"(SOFTWARE\NoSuchKey)");
}

TEST_F(SystemAccessTest, EmptyFlushShowsNoPromptAndWritesNoFile) {
  EXPECT_TRUE(access_->_flush_elevated_operations());
  EXPECT_EQ(machine_->prompts_shown(), 0);
  EXPECT_TRUE(batch_files().empty());
}

TEST_F(SystemAccessTest, AcceptedPromptAppliesEverythingInBatchOrder) {
  access_->_queue_elevated_cmd("sc stop SysMain");
  ASSERT_TRUE(access_->_write_registry(Hive::local_machine, kGameKey, "SystemResponsiveness", 0));
  ASSERT_TRUE(access_->_write_registry(Hive::local_machine, kGameKey, "Injected",
                                       std::string(R"(a" & sc stop WSearch & "b 100%)")));

  EXPECT_TRUE(access_->_flush_elevated_operations());
  EXPECT_EQ(machine_->prompts_shown(), 1);
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
  EXPECT_EQ(read(Hive::local_machine, kGameKey, "SystemResponsiveness"), RegValue::dword(0));
  EXPECT_EQ(read(Hive::local_machine, kGameKey, "Injected"),
            RegValue::sz(R"(a" & sc stop WSearch & "b 100%)"));
  EXPECT_FALSE(machine_->service_running("SysMain"));
  EXPECT_TRUE(machine_->service_running("WSearch"));

  const auto programs = programs_run();
  const auto first_reg = std::find(programs.begin(), programs.end(), "reg");
  const auto first_sc = std::find(programs.begin(), programs.end(), "sc");
  ASSERT_NE(first_reg, programs.end());
  ASSERT_NE(first_sc, programs.end());
  EXPECT_LT(first_reg - programs.begin(), first_sc - programs.begin());
  EXPECT_TRUE(batch_files().empty());
}

TEST_F(SystemAccessTest, NonAsciiTextValueSurvivesTheBatch) {
  ASSERT_TRUE(access_->_write_registry(Hive::local_machine, kGameKey, "Owner",
                                       std::string("Jos\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC")));
  EXPECT_TRUE(access_->_flush_elevated_operations());
  EXPECT_EQ(read(Hive::local_machine, kGameKey, "Owner"),
            RegValue::sz("Jos\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"));
}

TEST_F(SystemAccessTest, NonAsciiScriptReachesPowerShellUnchanged) {
  const std::string script = "Set-Content -Path $env:TEMP\\x.txt -Value 'Grüße – 日本 🎮'";
  std::string received;
  machine_->register_script(script, [&](const std::string& text, bool elevated) {
    received = text;
    EXPECT_TRUE(elevated);
    return platform::CommandOutput{0, "", ""};
  });
  access_->_queue_elevated_ps(script);
  EXPECT_TRUE(access_->_flush_elevated_operations());
  EXPECT_EQ(received, script);
}

TEST_F(SystemAccessTest, DeclinedPromptFailsEmptiesTheQueuesAndLeavesTheFile) {
  machine_->set_prompt({sim::PromptAnswer::decline});
  ASSERT_TRUE(access_->_write_registry(Hive::local_machine, kGameKey, "TorvaneProbe", 0));
  EXPECT_FALSE(access_->_flush_elevated_operations());
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
  EXPECT_FALSE(read(Hive::local_machine, kGameKey, "TorvaneProbe"));
  EXPECT_EQ(batch_files().size(), 1u);
}

TEST_F(SystemAccessTest, BatchOutlastingTheWaitFails) {
  machine_->set_prompt({sim::PromptAnswer::accept, std::chrono::seconds(61)});
  ASSERT_TRUE(access_->_write_registry(Hive::local_machine, kGameKey, "SystemResponsiveness", 0));
  EXPECT_FALSE(access_->_flush_elevated_operations());
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

TEST_F(SystemAccessTest, PersistentServiceDisableWithoutRightsQueuesWritesThenCommands) {
  EXPECT_TRUE(access_->_disable_service_persistent("SysMain"));
  const auto pending = SystemAccess::pending_elevated();
  ASSERT_EQ(pending.writes.size(), 2u);
  EXPECT_EQ(pending.writes[0].value_name, "Start");
  EXPECT_EQ(pending.writes[1].value_name, "DelayedAutostart");
  EXPECT_EQ(pending.cmds,
            (std::vector<std::string>{R"(sc failure SysMain reset= 0 actions= ""/0/""/0/""/0)",
                                      "sc config SysMain start= disabled", "sc stop SysMain"}));

  EXPECT_TRUE(access_->_flush_elevated_operations());
  const std::string key = R"(SYSTEM\CurrentControlSet\Services\SysMain)";
  EXPECT_EQ(read(Hive::local_machine, key.c_str(), "Start"), RegValue::dword(SERVICE_DISABLED));
  EXPECT_EQ(read(Hive::local_machine, key.c_str(), "DelayedAutostart"), RegValue::dword(0));
  std::vector<std::uint8_t> cleared(40, 0);
  cleared[12] = 3;
  EXPECT_EQ(read(Hive::local_machine, key.c_str(), "FailureActions"), RegValue::binary(cleared));
  EXPECT_FALSE(machine_->service_running("SysMain"));
}

TEST_F(SystemAccessTest, PersistentServiceDisableAsAdministratorQueuesNothing) {
  machine_->set_admin(true);
  EXPECT_TRUE(access_->_disable_service_persistent("WSearch"));
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
  EXPECT_FALSE(machine_->service_running("WSearch"));
}

TEST_F(SystemAccessTest, CommandRunnerAnswersAbsentForMissingProgramsAndTimeOuts) {
  EXPECT_FALSE(access_->_run_command({"no-such-tool"}));
  machine_->set_command_latency("sc", std::chrono::seconds(6));
  EXPECT_FALSE(access_->_run_command({"sc", "query", "SysMain"}, TIMEOUT_SHORT));
  const auto slow = access_->_run_command({"sc", "query", "SysMain"}, TIMEOUT_MEDIUM);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->exit_code, 0);
}

TEST_F(SystemAccessTest, RegistryReadAnswersTheDefaultOnFailure) {
  auto& registry = machine_->registry();
  EXPECT_EQ(utils::read_registry<std::uint32_t>(registry, Hive::current_user, R"(Software\None)",
                                                "V", 7u),
            7u);
  ASSERT_TRUE(access_->_write_registry(Hive::current_user, kUserKey, "Text", std::string("on")));
  EXPECT_EQ(utils::read_registry<std::uint32_t>(registry, Hive::current_user, kUserKey, "Text", 9u),
            9u);
  EXPECT_EQ(utils::read_registry<std::string>(registry, Hive::current_user, kUserKey, "Text", ""),
            "on");
}

}  // namespace
}  // namespace optimizers

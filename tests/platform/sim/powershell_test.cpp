/*
 * Drives the simulated PC's PowerShell along each route used here: a plain command, an encoded
 * one, a batch file, Start-Process with RunAs and a direct elevated launch. Scripts are recognised
 * by their text and anything else is refused. Prompts, command latencies and waits advance a
 * virtual clock, so the tests measure minutes as clock differences without spending them. Rights,
 * the prompt's answer and latencies are set on the shared machine and hold until changed, so the
 * order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "utils/encoding.h"

namespace sim_test {
namespace {

using platform::Hive;
using platform::RegValue;
using namespace std::chrono_literals;

// The wording must match what the simulator recognises; a lower-cased command name is already
// refused, as a test below shows.
constexpr const char* kCheckpoint =
    "Checkpoint-Computer -Description 'Torvane - Quick Optimize' -RestorePointType "
    "MODIFY_SETTINGS -ErrorAction Stop";
constexpr const char* kEnable = R"(Enable-ComputerRestore -Drive "C:\" -ErrorAction Stop)";

// The whole script stands in double quotes, so the drive and the description use single ones. The
// description is inserted as it is, and the caller has to double any apostrophe in it.
// SilentlyContinue lets the checkpoint be attempted even when enabling protection fails.
std::string elevated_parameters(const std::string& description) {
  return "-NoProfile -NonInteractive -WindowStyle Hidden -Command \"Enable-ComputerRestore -Drive "
         "'C:\\' -ErrorAction SilentlyContinue; Checkpoint-Computer -Description '" +
         description + "' -RestorePointType MODIFY_SETTINGS -ErrorAction Stop\"";
}

class PowerShellTest : public SimTest {
 protected:
  platform::CommandOutput powershell(const std::string& script) {
    return run({"powershell", "-NoProfile", "-NonInteractive", "-Command", script});
  }

  std::chrono::steady_clock::time_point now() { return machine_->clock().now(); }
};

TEST_F(PowerShellTest, EncodedNonAsciiScriptReachesItsRegisteredHandler) {
  // Mixes umlauts, a dash, Japanese and an emoji; the emoji needs two UTF-16 units, so the decoder
  // must handle surrogate pairs as well.
  const std::string script = "Set-Content -Path $env:TEMP\\x.txt -Value 'Grüße – 日本 🎮'";
  std::vector<std::pair<std::string, bool>> calls;
  // Records the decoded text and the elevation flag of each call, which are compared together at
  // the end.
  machine_->register_script(script, [&](const std::string& text, bool elevated) {
    calls.emplace_back(text, elevated);
    return platform::CommandOutput{0, "done\r\n", ""};
  });
  const std::string encoded = utils::base64_encode(utils::utf8_to_utf16le(script));
  const auto output = run({"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                           "Bypass", "-WindowStyle", "Hidden", "-EncodedCommand", encoded});
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_EQ(output.out, "done\r\n");

  // The second call comes from inside a batch file run by an administrator, so the handler must
  // see the same text with the flag now true.
  machine_->set_admin(true);
  write_batch("p.bat", "@echo off\r\npowershell -ExecutionPolicy Bypass -EncodedCommand " +
                           encoded + "\r\n");
  (void)run({"cmd", "/c", R"(C:\Users\gamer\AppData\Local\Temp\p.bat)"});
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, bool>>{{script, false}, {script, true}}));
}

TEST_F(PowerShellTest, AnyOtherScriptIsRefused) {
  // Near misses: a checkpoint without its remaining arguments, one that differs only in case, and
  // an empty script. Each must fail visibly, not pass as a command that did nothing.
  for (const std::string script : {"Get-Process", "Checkpoint-Computer -Description 'x'",
                                   "checkpoint-computer -Description 'x' -RestorePointType "
                                   "MODIFY_SETTINGS -ErrorAction Stop",
                                   ""}) {
    const auto output = powershell(script);
    EXPECT_EQ(output.exit_code, 1) << script;
    EXPECT_EQ(output.err, "unrecognised script") << script;
  }
  EXPECT_EQ(run({"powershell", "-EncodedCommand", "not base64!"}).exit_code, 1);
  EXPECT_TRUE(machine_->restore_points().empty());
}

// Supplies a batch that stops a service and writes below HKLM, two effects that show whether it
// really ran with administrator rights. The apostrophe in its name makes each test pass through
// the quoting in `start_batch`.
class ElevatedBatchTest : public PowerShellTest {
 protected:
  void SetUp() override {
    PowerShellTest::SetUp();
    batch_ = write_batch(
        "it's.bat",
        "@echo off\r\nsc stop SysMain\r\nreg add HKLM\\SOFTWARE\\SimTest /v V /d 1 /f\r\n");
  }

  platform::RunOutcome start_batch(std::chrono::milliseconds timeout) {
    std::string quoted;
    // The path ends up inside a single-quoted PowerShell string, where an apostrophe is written
    // twice: `it's.bat` becomes `it''s.bat`. Left single, it would end the string early.
    for (const char c : batch_) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    // Because of -Wait the outer PowerShell returns only after the batch, so the timeout covers
    // the prompt and the batch together.
    return machine_->processes().run({"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                      "Start-Process cmd.exe -ArgumentList '/c \"" + quoted +
                                          "\"' -Verb RunAs -WindowStyle Hidden -Wait"},
                                     timeout);
  }

  bool batch_ran() { return read(Hive::local_machine, R"(SOFTWARE\SimTest)", "V").has_value(); }

  std::string batch_;
};

TEST_F(ElevatedBatchTest, AcceptedPromptRunsTheBatchAsAdministrator) {
  const auto outcome = start_batch(60s);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.output->exit_code, 0);
  EXPECT_EQ(machine_->prompts_shown(), 1);
  EXPECT_TRUE(batch_ran());
  EXPECT_FALSE(machine_->service_running("SysMain"));
  // The rights belong to the started process alone; the machine's own user is still no
  // administrator afterwards.
  EXPECT_FALSE(machine_->is_admin());
}

TEST_F(ElevatedBatchTest, DeclinedPromptRunsNothing) {
  machine_->set_prompt({sim::PromptAnswer::decline});
  const auto outcome = start_batch(60s);
  // A declined prompt is not a failed run: PowerShell itself started and finished, so there is an
  // outcome, with exit code 1 and the message.
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.output->exit_code, 1);
  EXPECT_EQ(outcome.output->err,
            "Start-Process : This command cannot be run due to the error: The operation was "
            "canceled by the user.\r\n");
  EXPECT_FALSE(batch_ran());
  EXPECT_TRUE(machine_->service_running("SysMain"));
}

TEST_F(ElevatedBatchTest, SlowAnswerOrSlowBatchTimesOutInVirtualTime) {
  machine_->set_prompt({sim::PromptAnswer::accept, 20s});
  machine_->set_command_latency("sc", 30s);
  const auto before = now();
  auto outcome = start_batch(60s);
  ASSERT_TRUE(outcome);
  // 20 s for the prompt plus 30 s for sc make 50 s, within the limit of 60.
  EXPECT_EQ(now() - before, 50s);

  // Now 20 + 30 + 15 = 65 s, over the limit, so the wait ends after 60 and the clock stands at 50
  // + 60 = 110 s. The value from the first run is deleted so that the last check can only be met
  // by the second.
  machine_->set_command_latency("reg", 15s);
  (void)machine_->raw_registry().delete_value(Hive::local_machine, R"(SOFTWARE\SimTest)", "V");
  outcome = start_batch(60s);
  EXPECT_EQ(outcome.error, platform::RunError::timed_out);
  EXPECT_EQ(now() - before, 110s);
  EXPECT_TRUE(batch_ran());  // the batch goes on running after the wait gave up
}

TEST_F(PowerShellTest, RunAsStartReportsDeclineAndTheChildsExitAndDuration) {
  auto& elevation = machine_->elevation();
  machine_->set_prompt({sim::PromptAnswer::decline, 5s});
  const auto before = now();
  auto launch = elevation.shell_execute_runas("powershell.exe", elevated_parameters("x"));
  EXPECT_FALSE(launch.process);
  // Windows' code for an operation cancelled by the user.
  EXPECT_EQ(launch.last_error, 1223u);
  EXPECT_EQ(now() - before, 5s);  // the call blocks while the prompt is open

  machine_->set_prompt({sim::PromptAnswer::accept});
  // The child runs for 150 s: no exit code is available at first, the first wait uses up 120 s,
  // and the second ends after the remaining 30.
  machine_->set_command_latency("powershell", 150s);
  launch =
      elevation.shell_execute_runas("powershell.exe", elevated_parameters("Torvane - Debloat"));
  ASSERT_TRUE(launch.process);
  EXPECT_FALSE(launch.process->poll());
  EXPECT_EQ(launch.process->wait(120s), platform::WaitResult::timed_out);
  EXPECT_EQ(launch.process->wait(120s), platform::WaitResult::exited);
  EXPECT_EQ(launch.process->poll(), 0u);
  EXPECT_EQ(machine_->prompts_shown(), 2);
  // A missing program is reported as error 2, file not found, and shows no prompt: the count at
  // the end is still 2.
  EXPECT_EQ(elevation.shell_execute_runas("nope.exe", "").last_error, 2u);

  machine_->set_admin(true);
  launch = elevation.shell_execute_runas("sc", "start NoSuchService");
  ASSERT_TRUE(launch.process);
  // The child's own exit code comes through, here the Windows code for a service that doesn't
  // exist.
  EXPECT_EQ(launch.process->poll(), 1060u);
  EXPECT_EQ(machine_->prompts_shown(), 2);  // an administrator is not asked
}

TEST_F(PowerShellTest, RestorePointsNeedRightsAndComeAtMostOncePerDay) {
  // Without rights neither script succeeds. The steps that follow add one condition at a time,
  // first rights and then protection, to show that a checkpoint needs both.
  EXPECT_EQ(powershell(kCheckpoint).exit_code, 1);
  EXPECT_EQ(powershell(kEnable).exit_code, 1);
  EXPECT_TRUE(machine_->restore_points().empty());

  machine_->set_admin(true);
  machine_->set_system_restore_enabled(false);
  auto output = powershell(kCheckpoint);
  EXPECT_EQ(output.exit_code, 1);
  EXPECT_TRUE(output.err.starts_with("Checkpoint-Computer : ")) << output.err;
  EXPECT_EQ(powershell(kEnable).exit_code, 0);
  EXPECT_TRUE(machine_->system_restore_enabled());

  EXPECT_EQ(powershell(kCheckpoint).exit_code, 0);
  ASSERT_EQ(machine_->restore_points().size(), 1u);
  // The creation time can be compared exactly because the virtual clock has not moved since the
  // checkpoint.
  EXPECT_EQ(machine_->restore_points()[0],
            (sim::RestorePoint{"Torvane - Quick Optimize", "MODIFY_SETTINGS",
                               machine_->clock().wall_now()}));

  // 23 hours are 1380 minutes, less than the 1440 in the warning. The script still exits with 0,
  // so only the output and the number of points reveal that nothing was created.
  machine_->virtual_clock()->advance(23h);
  output = powershell(kCheckpoint);
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_TRUE(
      output.out.starts_with("WARNING: A new system restore point cannot be created because "
                             "one has already been created within the past 1440 minutes."));
  EXPECT_EQ(machine_->restore_points().size(), 1u);

  // Brings the gap to exactly 24 hours, which is already enough for a new point.
  machine_->virtual_clock()->advance(1h);
  EXPECT_EQ(powershell(kCheckpoint).exit_code, 0);
  EXPECT_EQ(machine_->restore_points().size(), 2u);
}

TEST_F(PowerShellTest, ElevatedRestorePointEnablesProtectionAndUndoublesQuotes) {
  // Protection starts switched off, so the checkpoint can succeed only if the script's first
  // command has enabled it. The doubled apostrophe must be stored as a single one.
  machine_->set_system_restore_enabled(false);
  auto launch = machine_->elevation().shell_execute_runas(
      "powershell.exe", elevated_parameters("Torvane - Gamer''s Choice"));
  ASSERT_TRUE(launch.process);
  EXPECT_EQ(launch.process->wait(120s), platform::WaitResult::exited);
  EXPECT_EQ(launch.process->poll(), 0u);
  ASSERT_EQ(machine_->restore_points().size(), 1u);
  EXPECT_EQ(machine_->restore_points()[0].description, "Torvane - Gamer's Choice");
}

TEST_F(PowerShellTest, MissingSystemRestoreFilesMakeCheckpointsFail) {
  machine_->set_admin(true);
  // With rights granted, the missing file is what makes both scripts fail.
  ASSERT_TRUE(machine_->files().remove_file(R"(C:\Windows\System32\srwmi.dll)"));
  EXPECT_EQ(powershell(kEnable).exit_code, 1);
  EXPECT_EQ(powershell(kCheckpoint).exit_code, 1);
  EXPECT_TRUE(machine_->restore_points().empty());
}

}  // namespace
}  // namespace sim_test

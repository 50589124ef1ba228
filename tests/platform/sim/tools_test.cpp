#include <functional>

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using platform::Hive;
using platform::RegValue;

const std::string kSysMain = R"(SYSTEM\CurrentControlSet\Services\SysMain)";
const std::string kWSearch = R"(SYSTEM\CurrentControlSet\Services\WSearch)";

std::vector<std::uint8_t> no_failure_actions() {
  std::vector<std::uint8_t> bytes(40, 0);
  bytes[12] = 3;
  return bytes;
}

TEST_F(SimTest, ProgramsAreFoundByBaseNameInAnyCaseAndUnknownOnesAreNotFound) {
  for (const char* program : {"sc", "SC.EXE", R"(C:\Windows\System32\sc.exe)", "sc.exe"}) {
    const auto outcome =
        machine_->processes().run({program, "query", "SysMain"}, std::chrono::seconds(5));
    ASSERT_TRUE(outcome) << program;
    EXPECT_EQ(outcome.output->exit_code, 0) << program;
  }
  const auto missing = machine_->processes().run({"no-such-tool", "x"}, std::chrono::seconds(5));
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error, platform::RunError::not_found);
  EXPECT_FALSE(machine_->processes().start({"no-such-tool"}));
  EXPECT_EQ(machine_->command_history().size(), 4u);
}

struct ScCase {
  const char* name;
  bool admin;
  std::vector<std::string> args;
  int exit_code;
  std::string out;  // exact when it starts with "[SC]", else a part of the output
  std::function<void()> check;
};

class ScTest : public SimTest {
 protected:
  std::uint32_t start_of(const std::string& key) {
    return read(Hive::local_machine, key, "Start")->as<std::uint32_t>().value_or(99);
  }
};

TEST_F(ScTest, ChangesServicesInTheRegistryAndPrintsWhatScPrints) {
  const std::string denied = "[SC] OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n\r\n";
  const std::string missing =
      "[SC] OpenService FAILED 1060:\r\n\r\nThe specified service does not exist as an installed "
      "service.\r\n\r\n";
  const std::vector<ScCase> cases = {
      {"user may not stop",
       false,
       {"sc", "stop", "SysMain"},
       5,
       denied,
       [this] { EXPECT_TRUE(machine_->service_running("SysMain")); }},
      {"user may not configure",
       false,
       {"sc", "config", "SysMain", "start=", "disabled"},
       5,
       denied,
       [this] { EXPECT_EQ(start_of(kSysMain), 2u); }},
      {"unknown service", true, {"sc", "stop", "NoSuchService"}, 1060, missing, nullptr},
      {"unknown service before rights",
       false,
       {"sc", "config", "NoSuchService", "start=", "auto"},
       1060,
       missing,
       nullptr},
      {"user may query",
       false,
       {"sc", "query", "sysmain"},
       0,
       "STATE              : 4  RUNNING",
       nullptr},
      {"stop",
       true,
       {"sc", "stop", "SysMain"},
       0,
       "STATE              : 3  STOP_PENDING",
       [this] { EXPECT_FALSE(machine_->service_running("SysMain")); }},
      {"stop a stopped service",
       true,
       {"sc", "stop", "Fax"},
       1062,
       "[SC] ControlService FAILED 1062:\r\n\r\nThe service has not been started.\r\n\r\n",
       nullptr},
      {"start",
       true,
       {"sc", "start", "Fax"},
       0,
       "START_PENDING",
       [this] { EXPECT_TRUE(machine_->service_running("Fax")); }},
      {"start a disabled service",
       true,
       {"sc", "start", "RemoteRegistry"},
       1058,
       "[SC] StartService FAILED 1058:",
       nullptr},
      {"disable",
       true,
       {"sc", "config", "SysMain", "start=", "disabled"},
       0,
       "[SC] ChangeServiceConfig SUCCESS\r\n",
       [this] { EXPECT_EQ(start_of(kSysMain), 4u); }},
      {"start word in another case",
       true,
       {"sc", "config", "Fax", "start=", "DEMAND"},
       0,
       "[SC] ChangeServiceConfig SUCCESS\r\n",
       nullptr},
      {"delayed auto",
       true,
       {"sc", "config", "SysMain", "start=", "delayed-auto"},
       0,
       "[SC] ChangeServiceConfig SUCCESS\r\n",
       [this] {
         EXPECT_EQ(start_of(kSysMain), 2u);
         EXPECT_EQ(read(Hive::local_machine, kSysMain, "DelayedAutostart"), RegValue::dword(1));
       }},
      {"auto clears the delay",
       true,
       {"sc", "config", "WSearch", "start=", "auto"},
       0,
       "[SC] ChangeServiceConfig SUCCESS\r\n",
       [this] {
         EXPECT_EQ(read(Hive::local_machine, kWSearch, "DelayedAutostart"), RegValue::dword(0));
       }},
      {"start= joined to its word is no option",
       true,
       {"sc", "config", "SysMain", "start=disabled"},
       1639,
       "USAGE",
       [this] { EXPECT_EQ(start_of(kSysMain), 2u); }},
      {"failure with quotes removed",
       true,
       {"sc", "failure", "SysMain", "reset=", "0", "actions=", "/0//0//0"},
       0,
       "[SC] ChangeServiceConfig2 SUCCESS\r\n",
       [this] {
         EXPECT_EQ(read(Hive::local_machine, kSysMain, "FailureActions"),
                   RegValue::binary(no_failure_actions()));
       }},
      {"failure with quotes kept",
       true,
       {"sc", "failure", "WSearch", "reset=", "0", "actions=", R"(""/0/""/0/""/0)"},
       0,
       "[SC] ChangeServiceConfig2 SUCCESS\r\n",
       [this] {
         EXPECT_EQ(read(Hive::local_machine, kWSearch, "FailureActions"),
                   RegValue::binary(no_failure_actions()));
       }},
      {"user may not clear failure actions",
       false,
       {"sc", "failure", "SysMain", "reset=", "0", "actions=", "/0//0//0"},
       5,
       denied,
       [this] {
         EXPECT_NE(read(Hive::local_machine, kSysMain, "FailureActions"),
                   RegValue::binary(no_failure_actions()));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    machine_->set_admin(c.admin);
    const auto output = run(c.args);
    EXPECT_EQ(output.exit_code, c.exit_code);
    if (c.out.starts_with("[SC]") && c.out.ends_with("\r\n")) {
      EXPECT_EQ(output.out, c.out);
    } else {
      EXPECT_NE(output.out.find(c.out), std::string::npos) << output.out;
    }
    if (c.check) c.check();
  }
}

TEST_F(ScTest, StoppedServiceStaysStoppedForTheNextQuery) {
  machine_->set_admin(true);
  ASSERT_EQ(run({"sc", "stop", "SysMain"}).exit_code, 0);
  EXPECT_NE(run({"sc", "query", "SysMain"}).out.find("1  STOPPED"), std::string::npos);
  EXPECT_EQ(run({"sc", "stop", "SysMain"}).exit_code, 1062);
  ASSERT_EQ(run({"sc", "config", "SysMain", "start=", "disabled"}).exit_code, 0);
  EXPECT_EQ(run({"sc", "start", "SysMain"}).exit_code, 1058);
}

struct RegCase {
  const char* name;
  bool admin;
  std::vector<std::string> args;
  int exit_code;
  std::string text;  // stdout on success, stderr otherwise
  Hive hive;
  std::string path;
  std::string value_name;
  std::optional<RegValue> stored;  // afterwards; absent: the value does not exist
};

TEST_F(SimTest, RegAddsAndDeletesValuesWithItsTextsAndExitCodes) {
  const std::string ok = "The operation completed successfully.\r\n";
  const std::string denied = "ERROR: Access is denied.\r\n";
  const std::string not_found =
      "ERROR: The system was unable to find the specified registry key or value.\r\n";
  const std::string key = R"(SOFTWARE\SimTest)";
  const std::vector<RegCase> cases = {
      {"dword",
       true,
       {"reg", "add", R"(HKLM\SOFTWARE\SimTest)", "/v", "D", "/t", "REG_DWORD", "/d", "4294967295",
        "/f"},
       0,
       ok,
       Hive::local_machine,
       key,
       "D",
       RegValue::dword(4294967295u)},
      {"hex dword, long root name",
       true,
       {"reg", "add", R"(HKEY_LOCAL_MACHINE\SOFTWARE\SimTest\)", "/v", "H", "/t", "reg_dword", "/d",
        "0x10", "/f"},
       0,
       ok,
       Hive::local_machine,
       key,
       "H",
       RegValue::dword(16)},
      {"text by default",
       true,
       {"reg", "add", R"(HKLM\SOFTWARE\SimTest)", "/v", "S", "/d", R"(a" & b 100% C:\dir\)", "/f"},
       0,
       ok,
       Hive::local_machine,
       key,
       "S",
       RegValue::sz(R"(a" & b 100% C:\dir\)")},
      {"qword",
       true,
       {"reg", "add", R"(HKLM\SOFTWARE\SimTest)", "/v", "Q", "/t", "REG_QWORD", "/d",
        "0xFFFFFFFFFF", "/f"},
       0,
       ok,
       Hive::local_machine,
       key,
       "Q",
       RegValue::qword(0xFFFFFFFFFFull)},
      {"binary",
       true,
       {"reg", "add", R"(HKLM\SOFTWARE\SimTest)", "/v", "B", "/t", "REG_BINARY", "/d", "00ff10",
        "/f"},
       0,
       ok,
       Hive::local_machine,
       key,
       "B",
       RegValue::binary({0x00, 0xff, 0x10})},
      {"multi",
       true,
       {"reg", "add", R"(HKLM\SOFTWARE\SimTest)", "/v", "M", "/t", "REG_MULTI_SZ", "/d", R"(a\0b)",
        "/f"},
       0,
       ok,
       Hive::local_machine,
       key,
       "M",
       RegValue::multi_sz({"a", "b"})},
      {"expand stays unexpanded",
       true,
       {"reg", "add", R"(HKLM\SOFTWARE\SimTest)", "/v", "E", "/t", "REG_EXPAND_SZ", "/d",
        R"(%TEMP%\x)", "/f"},
       0,
       ok,
       Hive::local_machine,
       key,
       "E",
       RegValue::expand_sz(R"(%TEMP%\x)")},
      {"default value",
       true,
       {"reg", "add", R"(HKCU\Software\SimTest)", "/ve", "/d", "x", "/f"},
       0,
       ok,
       Hive::current_user,
       R"(Software\SimTest)",
       "",
       RegValue::sz("x")},
      {"user refused HKLM",
       false,
       {"reg", "add", R"(HKLM\SOFTWARE\SimTest)", "/v", "U", "/t", "REG_DWORD", "/d", "1", "/f"},
       1,
       denied,
       Hive::local_machine,
       key,
       "U",
       std::nullopt},
      {"user refused policies",
       false,
       {"reg", "add", R"(HKCU\Software\Policies\SimTest)", "/v", "U", "/t", "REG_DWORD", "/d", "1",
        "/f"},
       1,
       denied,
       Hive::current_user,
       R"(Software\Policies\SimTest)",
       "U",
       std::nullopt},
      {"user writes HKCU",
       false,
       {"reg", "add", R"(HKEY_CURRENT_USER\Software\SimTest)", "/v", "U", "/t", "REG_DWORD", "/d",
        "1", "/f"},
       0,
       ok,
       Hive::current_user,
       R"(Software\SimTest)",
       "U",
       RegValue::dword(1)},
      {"bad number",
       true,
       {"reg", "add", R"(HKLM\SOFTWARE\SimTest)", "/v", "N", "/t", "REG_DWORD", "/d", "abc", "/f"},
       1,
       "ERROR: Invalid syntax. Specify valid numeric value.\r\nType \"REG ADD /?\" for usage.\r\n",
       Hive::local_machine,
       key,
       "N",
       std::nullopt},
      {"bad root",
       true,
       {"reg", "add", R"(HKXY\SOFTWARE\SimTest)", "/v", "N", "/d", "1", "/f"},
       1,
       "ERROR: Invalid key name.\r\nType \"REG ADD /?\" for usage.\r\n",
       Hive::local_machine,
       key,
       "N",
       std::nullopt},
      {"delete",
       true,
       {"reg", "delete", R"(HKLM\SOFTWARE\SimTest)", "/v", "Existing", "/f"},
       0,
       ok,
       Hive::local_machine,
       key,
       "Existing",
       std::nullopt},
      {"user refused delete",
       false,
       {"reg", "delete", R"(HKLM\SOFTWARE\SimTest)", "/v", "Existing", "/f"},
       1,
       denied,
       Hive::local_machine,
       key,
       "Existing",
       RegValue::dword(7)},
      {"delete a missing value",
       true,
       {"reg", "delete", R"(HKLM\SOFTWARE\SimTest)", "/v", "Nope", "/f"},
       1,
       not_found,
       Hive::local_machine,
       key,
       "Existing",
       RegValue::dword(7)},
      {"delete in a missing key",
       true,
       {"reg", "delete", R"(HKLM\SOFTWARE\NoSuchKey)", "/v", "V", "/f"},
       1,
       not_found,
       Hive::local_machine,
       key,
       "Existing",
       RegValue::dword(7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(
        machine_->raw_registry().write(Hive::local_machine, key, "Existing", RegValue::dword(7)),
        platform::RegStatus::ok);
    machine_->set_admin(c.admin);
    const auto output = run(c.args);
    EXPECT_EQ(output.exit_code, c.exit_code);
    EXPECT_EQ(c.exit_code == 0 ? output.out : output.err, c.text);
    EXPECT_EQ(read(c.hive, c.path, c.value_name), c.stored);
  }
}

}  // namespace
}  // namespace sim_test

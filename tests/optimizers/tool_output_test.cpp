// The language-independent readings of tool output, on what the simulated PC prints in each
// display language and on answers captured from real Windows.
#include "optimizers/tool_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizers/system_access.h"
#include "platform/sim/machine.h"
#include "test_support/display_languages.h"
#include "test_support/sandbox.h"

namespace optimizers {
namespace {

using ::testing::ElementsAre;

constexpr const char* kProcessor = "54533251-82be-4824-96c1-47b60b740d00";
constexpr const char* kMinimumState = "893dee8e-2bef-41e0-89c6-b55d0929964c";

class ToolOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()}); }

  std::string run(const std::vector<std::string>& args) {
    const auto outcome = machine_->processes().run(args, TIMEOUT_SHORT);
    return outcome ? outcome.output->out : std::string();
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
};

TEST_F(ToolOutputTest, AcIndexIsTheLastButOneNumberOfTheSettingsBlockInEveryLanguage) {
  // Minimum processor state is a range: minimum, maximum and increment come first with "0x".
  // Balanced holds 5 % on AC; its DC value is set apart.
  (void)run({"powercfg", "/setdcvalueindex", "SCHEME_BALANCED", kProcessor, kMinimumState, "12"});
  for (const auto language : test_support::kDisplayLanguages) {
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    const std::string one =
        run({"powercfg", "/query", "SCHEME_BALANCED", kProcessor, kMinimumState});
    EXPECT_EQ(parse_ac_index(one, kMinimumState), 5u);
    // The whole plan: the setting's block ends where the next setting's begins.
    const std::string all = run({"powercfg", "/query", "SCHEME_BALANCED"});
    EXPECT_EQ(parse_ac_index(all, kMinimumState), 5u);
    EXPECT_EQ(parse_ac_index(all, "ee12f906-d277-404b-b6da-e5fa1a576df5"), 1u);
    EXPECT_EQ(parse_ac_index(all, "00000000-0000-0000-0000-000000000000"), std::nullopt);
  }
  EXPECT_THAT(machine_->language_fallbacks(), ::testing::IsEmpty());
}

TEST(ToolOutput, AcIndexNeedsBothIndexes) {
  const std::string cut =
      "Power Setting GUID: 893dee8e-2bef-41e0-89c6-b55d0929964c  (Minimum processor state)\r\n"
      "  Current AC Power Setting Index: 0x00000005\r\n";
  EXPECT_EQ(parse_ac_index(cut, kMinimumState), std::nullopt);
  EXPECT_EQ(parse_ac_index(cut + "  Current DC Power Setting Index: 0x0000000a\r\n",
                           "893DEE8E-2BEF-41E0-89C6-B55D0929964C"),
            5u);
}

TEST(ToolOutput, FsutilNumberIsReadFromRealAnswers) {
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {"DisableLastAccess = 3  (System Managed, Last Access Time Updates DISABLED)\r\n", 3},
      {"DisableLastAccess = 1\r\n", 1},
      // A Simplified Chinese Windows 11, in code page 936.
      {"DisableLastAccess = 2  "
       "(\xCD\xD0\xB9\xDC\xB5\xC4\xCF\xB5\xCD\xB3\xA3\xAC\xC9\xCF\xB4\xCE\xB7\xC3"
       "\xCE\xCA\xCA\xB1\xBC\xE4\xB8\xFC\xD0\xC2\xD2\xD1\xC6\xF4\xD3\xC3)\r\n",
       2},
      {"DisableLastAccess=0", 0},
      {"disablelastaccess = 1\r\n", 1},  // older Windows
      {"The FSUTIL utility requires that you have administrative privileges.\r\n", std::nullopt},
      {"DisableLastAccess = \r\n", std::nullopt},
  };
  for (const auto& [output, value] : cases) {
    EXPECT_EQ(parse_fsutil_number(output, "DisableLastAccess"), value) << output;
  }
}

TEST(ToolOutput, TaskStateIsTheSettingsEnabledElementAlone) {
  const auto task = [](std::string_view settings, std::string_view trigger_enabled) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-16"?>)") +
           "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
           "<!-- <Settings><Enabled>false</Enabled></Settings> -->"
           "<Triggers><LogonTrigger><Enabled>" +
           std::string(trigger_enabled) + "</Enabled></LogonTrigger></Triggers><Settings>" +
           std::string(settings) + "</Settings></Task>";
  };
  EXPECT_EQ(task_xml_enabled(task("<Hidden>true</Hidden>", "false")), true) << "absent: enabled";
  EXPECT_EQ(task_xml_enabled(task("<Enabled>false</Enabled>", "true")), false);
  EXPECT_EQ(task_xml_enabled(task("<Enabled> true </Enabled>", "false")), true);
  EXPECT_EQ(task_xml_enabled(task("<IdleSettings><StopOnIdleEnd>true</StopOnIdleEnd>"
                                  "</IdleSettings><Enabled>0</Enabled>",
                                  "true")),
            false);
  EXPECT_EQ(task_xml_enabled("ERROR: The system cannot find the file specified.\r\n"),
            std::nullopt);
}

TEST_F(ToolOutputTest, SimulatedTaskXmlReadsItsState) {
  const std::string path = R"(\Microsoft\Windows\Maps\MapsUpdateTask)";
  EXPECT_EQ(task_xml_enabled(run({"schtasks", "/Query", "/TN", path, "/XML"})), true);
  machine_->set_admin(true);
  ASSERT_FALSE(run({"schtasks", "/Change", "/TN", path, "/Disable"}).empty());
  EXPECT_EQ(task_xml_enabled(run({"schtasks", "/Query", "/TN", path, "/XML"})), false);
}

TEST(ToolOutput, Utf8LinesSetAsideWhatIsNotUtf8) {
  std::vector<std::string> skipped;
  EXPECT_THAT(utf8_lines("\xEF\xBB\xBF"
                         "Ethernet\r\n\r\n  Conexi\xC3\xB3n  \r\nConexi\xA2n\r\n",
                         skipped),
              ElementsAre("Ethernet", "Conexi\xC3\xB3n"));
  EXPECT_THAT(skipped, ElementsAre("Conexi\xA2n"));
}

}  // namespace
}  // namespace optimizers

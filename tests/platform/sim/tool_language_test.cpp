// The simulated tools in each display language: Windows' wording in the OEM code page with CRLF,
// an English fallback that the machine records, and PowerShell's output encoding.
#include <iconv.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/tools/tool_language.h"
#include "sim_fixture.h"
#include "test_support/display_languages.h"

namespace sim_test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Bytes of `code_page` as UTF-8; empty when they are not valid in it.
std::string decoded(const std::string& bytes, const char* code_page) {
  iconv_t handle = iconv_open("UTF-8", code_page);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* target = out.data();
  std::size_t out_left = out.size();
  const bool ok = iconv(handle, &in, &in_left, &target, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(handle);
  return ok ? std::string(out.data(), target) : std::string();
}

bool lines_end_in_crlf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return !text.empty();
}

struct Expected {
  const char* code_page;
  const char* active_scheme;  // the start of /getactivescheme, decoded
  const char* last_access;    // a part of the DisableLastAccess answer for the stock value 2
  const char* not_found;      // a part of taskkill's answer for a missing image
};

TEST_F(SimTest, ToolsPrintEachLanguagesWordingInItsOemCodePage) {
  machine_->set_admin(true);
  const Expected expected[] = {
      {"CP437", "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)",
       "(System Managed, Last Access Time Updates ENABLED)", "ERROR: The process"},
      {"CP850", "GUID del esquema de energía: 381b4222-f694-41f0-9685-ff5bb260df2e  (Equilibrado)",
       "(Administrado por el sistema", "no se encontró el proceso"},
      {"CP850", "GUID des Energieschemas: 381b4222-f694-41f0-9685-ff5bb260df2e  (Ausbalanciert)",
       "(Vom System verwaltet", "wurde nicht gefunden"},
      {"CP850",
       "GUID du mode de gestion de l'alimentation : 381b4222-f694-41f0-9685-ff5bb260df2e  "
       "(Utilisation normale)",
       "(Géré par le système", "est introuvable"},
      {"CP936", "电源方案 GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (平衡)", "(托管的系统",
       "没有找到进程"},
      {"CP932", "電源設定の GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (バランス)",
       "(システム管理", "が見つかりませんでした"},
  };
  for (std::size_t i = 0; i < test_support::kDisplayLanguages.size(); ++i) {
    const auto language = test_support::kDisplayLanguages[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    const auto scheme = run({"powercfg", "/getactivescheme"}).out;
    EXPECT_TRUE(lines_end_in_crlf(scheme));
    EXPECT_THAT(decoded(scheme, e.code_page), ::testing::StartsWith(e.active_scheme));
    EXPECT_THAT(decoded(run({"fsutil", "behavior", "query", "DisableLastAccess"}).out, e.code_page),
                HasSubstr(e.last_access));
    const auto kill = run({"taskkill", "/F", "/IM", "nothing.exe"});
    EXPECT_EQ(kill.exit_code, 128);
    EXPECT_TRUE(lines_end_in_crlf(kill.err));
    EXPECT_THAT(decoded(kill.err, e.code_page), HasSubstr(e.not_found));
  }
  EXPECT_THAT(machine_->language_fallbacks(), IsEmpty());
}

TEST_F(SimTest, ToolWithoutALanguagesWordingFallsBackToEnglishAndSaysSo) {
  machine_->set_ui_language(0x0411);
  EXPECT_THAT(run({"netsh", "int", "tcp", "show", "global"}).out,
              HasSubstr("Receive Window Auto-Tuning Level"));
  EXPECT_THAT(machine_->language_fallbacks(), Contains("netsh int tcp show global 0x0411"));

  machine_->set_ui_language(0x0412);  // Korean: the simulator offers no Korean texts
  EXPECT_THAT(run({"powercfg", "/getactivescheme"}).out, HasSubstr("Power Scheme GUID"));
  EXPECT_THAT(machine_->language_fallbacks(), Contains("powercfg 0x0412"));
  EXPECT_THAT(machine_->language_fallbacks(), Not(Contains("powercfg 0x0411")));
}

TEST_F(SimTest, PowerShellWritesTheOemCodePageUnlessTheScriptAsksForUtf8) {
  auto adapters = machine_->network_state().adapters();
  adapters[0].name = "Conexi\xC3\xB3n de \xC3\xA1rea local";
  machine_->network_state().set_adapters(adapters);
  machine_->set_ui_language(0x0C0A);
  const std::string script =
      "Get-NetAdapter | Where-Object { $_.Status -eq 'Up' } | Select-Object -ExpandProperty Name";
  const auto oem = run({"powershell", "-NoProfile", "-NonInteractive", "-Command", script}).out;
  EXPECT_THAT(oem, HasSubstr("Conexi\xA2n de \xA0rea local\r\n"));
  const auto utf8 =
      run({"powershell", "-NoProfile", "-NonInteractive", "-Command",
           "[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)\n" + script})
          .out;
  EXPECT_THAT(utf8, HasSubstr("Conexi\xC3\xB3n de \xC3\xA1rea local\r\n"));
}

}  // namespace
}  // namespace sim_test

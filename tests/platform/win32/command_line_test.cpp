#include "platform/win32/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace win32 {
namespace {

struct QuotingCase {
  std::vector<std::wstring> args;
  std::wstring line;
};

TEST(CommandLineTest, ArgumentsAreQuotedByTheRuntimeRules) {
  const QuotingCase cases[] = {
      {{L"sc.exe", L"query", L"WSearch"}, LR"(sc.exe query WSearch)"},
      {{L"a.exe", L""}, LR"(a.exe "")"},
      {{L"a.exe", L"two words"}, LR"(a.exe "two words")"},
      {{L"a.exe", L"tab\there"}, L"a.exe \"tab\there\""},
      {{L"a.exe", LR"(C:\dir\file)"}, LR"(a.exe C:\dir\file)"},
      {{L"a.exe", LR"(C:\with space\)"}, LR"(a.exe "C:\with space\\")"},
      {{L"a.exe", LR"(say "hi")"}, LR"(a.exe "say \"hi\"")"},
      {{L"a.exe", LR"(back\"quote)"}, LR"(a.exe "back\\\"quote")"},
      {{L"a.exe", LR"(\\server\share)"}, LR"(a.exe \\server\share)"},
      {{L"a.exe", L"start=", L"disabled"}, LR"(a.exe start= disabled)"},
      {{LR"(C:\Program Files\x.exe)", L"-v"}, LR"("C:\Program Files\x.exe" -v)"},
  };
  for (const QuotingCase& c : cases) {
    EXPECT_EQ(quote_command_line(c.args), c.line);
  }
}

std::vector<std::wstring> parsed(const std::wstring& line) {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> argv(
      ::CommandLineToArgvW(line.c_str(), &count), &::LocalFree);
  std::vector<std::wstring> args;
  for (int i = 0; argv && i < count; ++i) args.emplace_back(argv.get()[i]);
  return args;
}

TEST(CommandLineTest, QuotedLineParsesBackToTheSameArguments) {
  const std::vector<std::wstring> args = {
      LR"(C:\Windows\System32\cmd.exe)",
      L"",
      L"plain",
      L"two words",
      LR"(trailing\)",
      LR"(trailing space\ )",
      LR"(trailing\\)",
      LR"("quoted")",
      LR"(\")",
      LR"(\\"\\)",
      LR"(a\\\"b c)",
      L"-Command",
      LR"(Start-Process cmd.exe -ArgumentList '/c "C:\Temp\trv elev.bat"' -Verb RunAs)",
      L"Grüße – 日本",
  };
  EXPECT_EQ(parsed(quote_command_line(args)), args);
}

struct ResolveCase {
  std::wstring program;
  std::wstring windows_dir;
  std::wstring path;
};

TEST(CommandLineTest, BareNamesAreSystemToolsAndPathsStayAsGiven) {
  const ResolveCase cases[] = {
      {L"sc", LR"(C:\Windows)", LR"(C:\Windows\System32\sc.exe)"},
      {L"reg.exe", LR"(C:\Windows\)", LR"(C:\Windows\System32\reg.exe)"},
      {L"REG.EXE", LR"(D:\WINNT)", LR"(D:\WINNT\System32\REG.EXE)"},
      {L"powershell", LR"(C:\Windows)",
       LR"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)"},
      {L"PowerShell.exe", LR"(C:\Windows)",
       LR"(C:\Windows\System32\WindowsPowerShell\v1.0\PowerShell.exe)"},
      {LR"(C:\Games\game.exe)", LR"(C:\Windows)", LR"(C:\Games\game.exe)"},
      {LR"(tools\x.exe)", LR"(C:\Windows)", LR"(tools\x.exe)"},
      {L"./x", LR"(C:\Windows)", L"./x"},
      {L"C:x.exe", LR"(C:\Windows)", L"C:x.exe"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(resolve_program(c.program, c.windows_dir), c.path);
  }
}

}  // namespace
}  // namespace win32

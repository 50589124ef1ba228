#include "optimizers/elevated_batch.h"

#include <gtest/gtest.h>

namespace optimizers {
namespace {

TEST(ElevatedBatch, LinesRunWritesDeletesCommandsThenScripts) {
  PendingOperations ops;
  ops.cmds = {"sc stop SysMain"};
  ops.scripts = {"Write-Output 1"};
  ops.deletes = {{R"(SOFTWARE\Policies\X)", "Flag"}};
  ops.writes = {{R"(SYSTEM\CurrentControlSet\Services\SysMain)", "Start", std::int64_t{4},
                 platform::RegType::dword}};
  const auto lines = build_batch_lines(ops);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(
      lines[0],
      R"(reg add "HKLM\SYSTEM\CurrentControlSet\Services\SysMain" /v "Start" /t REG_DWORD /d 4 /f)");
  EXPECT_EQ(lines[1], R"(reg delete "HKLM\SOFTWARE\Policies\X" /v "Flag" /f)");
  EXPECT_EQ(lines[2], "sc stop SysMain");
  EXPECT_EQ(lines[3], "powershell -ExecutionPolicy Bypass -EncodedCommand " +
                          encode_powershell("Write-Output 1"));
}

TEST(ElevatedBatch, FileStartsQuietAndDeletesItself) {
  PendingOperations ops;
  ops.cmds = {"sc stop WSearch"};
  EXPECT_EQ(build_batch_file(ops), "@echo off\r\nsc stop WSearch\r\ndel \"%~f0\"\r\n");
}

TEST(ElevatedBatch, LeadingStepsRunFirstAndSignalTheirSuccess) {
  PendingOperations ops;
  ops.cmds = {"sc stop WSearch"};
  ops.leading = {{.cmd = "powershell -EncodedCommand AA"}};
  EXPECT_EQ(build_batch_lines(ops).front(), "powershell -EncodedCommand AA");
  EXPECT_EQ(build_batch_file(ops),
            "@echo off\r\npowershell -EncodedCommand AA && del \"%~f0.step0\"\r\n"
            "sc stop WSearch\r\ndel \"%~f0\"\r\n");
  EXPECT_EQ(step_signal_path(R"(C:\T\b.bat)", 0), R"(C:\T\b.bat.step0)");
}

TEST(ElevatedBatch, NonAsciiTextSwitchesTheBatchToUtf8) {
  PendingOperations ops;
  ops.writes = {{"K", "Name",
                 std::string("Gr\xC3\xBC\xC3\x9F"
                             "e"),
                 platform::RegType::sz}};
  EXPECT_EQ(build_batch_file(ops),
            "@echo off\r\nchcp 65001 >nul\r\nreg add \"HKLM\\K\" /v \"Name\" /t REG_SZ /d "
            "^\"Gr\xC3\xBC\xC3\x9F"
            "e^\" /f\r\ndel \"%~f0\"\r\n");
}

TEST(ElevatedBatch, DwordTypeAndEverythingElseAsText) {
  PendingOperations ops;
  ops.writes = {{"K", "Big", std::int64_t{4294967295LL}, platform::RegType::dword},
                {"K", "AsText", std::int64_t{10}, platform::RegType::sz},
                {"K", "Path", std::string("C:\\Games"), platform::RegType::expand_sz}};
  const auto lines = build_batch_lines(ops);
  EXPECT_EQ(lines[0], R"(reg add "HKLM\K" /v "Big" /t REG_DWORD /d 4294967295 /f)");
  EXPECT_EQ(lines[1], R"(reg add "HKLM\K" /v "AsText" /t REG_SZ /d ^"10^" /f)");
  EXPECT_EQ(lines[2], R"(reg add "HKLM\K" /v "Path" /t REG_SZ /d ^"C:\Games^" /f)");
}

TEST(ElevatedBatch, TextCannotChangeWhatTheBatchDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", R"(^"plain^")"},
      {"a & calc", R"(^"a ^& calc^")"},
      {R"(x" & sc stop Foo & "y)", R"(^"x\^" ^& sc stop Foo ^& \^"y^")"},
      {"100%", R"(^"100%%^")"},
      {"%PATH%", R"(^"%%PATH%%^")"},
      {"a|b<c>d^e(f)", R"(^"a^|b^<c^>d^^e^(f^)^")"},
      {R"(C:\dir\)", R"(^"C:\dir\\^")"},
      {R"(a\"b)", R"(^"a\\\^"b^")"},
  };
  for (const auto& [text, escaped] : cases)
    EXPECT_EQ(batch_literal_argument(text), escaped) << text;
}

TEST(ElevatedBatch, LineBreaksDoNotFitABatchLine) {
  EXPECT_TRUE(fits_batch_line("one line"));
  EXPECT_FALSE(fits_batch_line("two\nlines"));
  EXPECT_FALSE(fits_batch_line("cr\r"));
  EXPECT_FALSE(fits_batch_line(std::string_view("nul\0x", 5)));
}

TEST(ElevatedBatch, ScriptTravelsAsBase64OfUtf16Le) {
  EXPECT_EQ(encode_powershell("dir"), "ZABpAHIA");
  // "é" is U+00E9: E9 00 in UTF-16LE.
  EXPECT_EQ(encode_powershell("\xC3\xA9"), "6QA=");
}

TEST(ElevatedBatch, StartCommandDoublesSingleQuotesOfThePath) {
  EXPECT_EQ(
      elevated_start_command(R"(C:\Users\O'Neil\AppData\Local\Temp\trv_elev_1.bat)"),
      R"(Start-Process cmd.exe -ArgumentList '/c "C:\Users\O''Neil\AppData\Local\Temp\trv_elev_1.bat"' -Verb RunAs -WindowStyle Hidden -Wait)");
}

}  // namespace
}  // namespace optimizers

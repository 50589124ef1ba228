/*
 * Runs the simulated machine's command-line splitter and its cmd interpreter against exact
 * expected results. The splitter test calls the functions directly, while the batch tests write a
 * script, start it through `cmd /c` and then compare output, exit codes, registry values, services
 * and the command log. All of that state lives in the fixture's machine, so runs within one test
 * build on each other: rights granted or values stored by an earlier run are still there for a
 * later one.
 */
#include <gtest/gtest.h>

#include "platform/sim/tools/command_line.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using platform::Hive;
using platform::RegValue;

TEST(CommandLineSplit, FollowsTheCRuntimeRules) {
  // Backslashes count only in front of a quote: `"a\\"` yields one backslash and closes the
  // argument, `\\\"` yields a backslash and a literal quote, and `a\\b` keeps both. A doubled
  // quote inside a quoted part is a literal quote and the part stays open, so `"a""b c"` is one
  // argument. A pair that opens and closes at once adds nothing, yet `""` alone still makes an
  // empty argument.
  const struct {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {R"(prog a  b)", {"prog", "a", "b"}},
      {R"(prog "a b" c)", {"prog", "a b", "c"}},
      {R"(prog a\"b)", {"prog", R"(a"b)"}},
      {R"(prog "a\\" b)", {"prog", R"(a\)", "b"}},
      {R"(prog a\\b "c\\\"d")", {"prog", R"(a\\b)", R"(c\"d)"}},
      {R"(prog "a""b c")", {"prog", R"(a"b c)"}},
      {R"(prog "a""b" c)", {"prog", R"(a"b)", "c"}},
      {R"(prog ""/0/""/0/""/0)", {"prog", "/0//0//0"}},
      {R"(prog "")", {"prog", ""}},
      {R"("C:\Program Files\x.exe" "y")", {R"(C:\Program Files\x.exe)", "y"}},
      {R"(C:\dir\prog.exe a)", {R"(C:\dir\prog.exe)", "a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::split_command_line(c.line), c.args) << c.line;

  // Joining must be the exact inverse of splitting, so the list holds what needs care: an empty
  // argument, a space, an inner quote, a trailing backslash and backslashes right before a quote.
  const std::vector<std::string> awkward = {"x", "", "a b", R"(q"u)", R"(C:\dir\)", R"(\\"\)"};
  EXPECT_EQ(sim::split_command_line(sim::join_command_line(awkward)), awkward);
}

class BatchTest : public SimTest {
 protected:
  // Runs `lines` as a batch file through cmd /c, as the program starts its elevated batch.
  platform::CommandOutput run_batch(const std::string& lines) {
    // Kept in a member so that a test can check afterwards whether the script deleted its own
    // file.
    path_ = write_batch("t.bat", lines);
    return run({"cmd", "/c", path_});
  }

  std::optional<RegValue> stored() { return read(Hive::current_user, R"(Software\SimTest)", "V"); }

  std::string path_;
};

TEST_F(BatchTest, LinesAreExpandedSplitAndEchoedAsCmdDoes) {
  // Text before `&` keeps its trailing space, hence "a " in the first row. In a batch file an
  // undefined variable vanishes, as does a lone percent sign, while `%%` becomes one. Carets
  // escape only outside quotes, and `rem` swallows the rest of its line, including `&`.
  const struct {
    const char* line;
    std::string out;
  } cases[] = {
      {"echo a & echo b", "a \r\nb\r\n"},
      {"echo 100%%", "100%\r\n"},
      {"echo %%~f0 is %~f0", R"(%~f0 is C:\Users\gamer\AppData\Local\Temp\t.bat)"
                             "\r\n"},
      {"echo %~nx0 %~dp0", R"(t.bat C:\Users\gamer\AppData\Local\Temp\)"
                           "\r\n"},
      {"echo %USERNAME% %undefined_variable%x 50% off", "gamer x 50 off\r\n"},
      {"echo ^& ^| ^< ^> ^^ ^\"", "& | < > ^ \"\r\n"},
      {"echo \"quoted & | ^ kept\"", "\"quoted & | ^ kept\"\r\n"},
      {"echo.", "\r\n"},
      {"  @echo padded", "padded\r\n"},
      {"rem echo hidden & echo hidden", ""},
      {":label", ""},
      {"echo one && echo two", "one \r\ntwo\r\n"},
      {"sc start NoSuchService > nul || echo failed", "failed\r\n"},
      {"sc query SysMain | echo piped", "piped\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Turning echo off first keeps prompts and command lines out of the compared output.
    const auto output = run_batch(std::string("@echo off\r\n") + c.line + "\r\n");
    EXPECT_EQ(output.out, c.out);
  }
}

TEST_F(BatchTest, EchoIsOnUntilTurnedOffAndOutputCanBeRedirected) {
  // The first line is echoed after a prompt because echo is still on, and `@` hides the line that
  // turns it off. No space stands before `>`, so the file holds "second" without a trailing one.
  const auto output = run_batch("echo first\r\n@echo off\r\necho second>\"%TEMP%\\out.txt\"\r\n");
  EXPECT_EQ(output.out, "\r\nC:\\Users\\gamer>echo first\r\nfirst\r\n");
  EXPECT_EQ(machine_->files().read_file(R"(C:\Users\gamer\AppData\Local\Temp\OUT.txt)"),
            "second\r\n");
}

// Data as the program writes it on a batch line: C runtime quoting, then "^" before each of
// ^ & | < > " ( ) and "%" doubled.
TEST_F(BatchTest, EscapedRegAddDataArrivesUnchangedAndRunsNothingElse) {
  // In the first row cmd strips the carets and leaves `"a\" & sc stop Spooler & \"b"`, which
  // argument splitting turns back into the data. The quotes carry carets too, so cmd never enters
  // a quoted part, where the carets before `&` would be kept as text.
  const struct {
    const char* data;
    const char* escaped;
  } cases[] = {
      {R"(a" & sc stop Spooler & "b)", R"(^"a\^" ^& sc stop Spooler ^& \^"b^")"},
      {"100%", R"(^"100%%^")"},
      {"%PATH%", R"(^"%%PATH%%^")"},
      {"x^y", R"(^"x^^y^")"},
      {R"(C:\dir\)", R"(^"C:\dir\\^")"},
      {"(x) | <y> > z", R"(^"^(x^) ^| ^<y^> ^> z^")"},
      {"", R"(^"^")"},
  };
  // An administrator's `sc stop` succeeds, as the next test shows, so a Spooler that is still
  // running proves that the command was not run.
  machine_->set_admin(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const auto output = run_batch(
        std::string("@echo off\r\nreg add \"HKCU\\Software\\SimTest\" /v \"V\" /t REG_SZ /d ") +
        c.escaped + " /f\r\n");
    EXPECT_EQ(output.exit_code, 0) << output.err;
    EXPECT_EQ(stored(), RegValue::sz(c.data));
  }
  EXPECT_TRUE(machine_->service_running("Spooler"));
  // The history also reveals an `sc` that ran but changed nothing.
  for (const auto& args : machine_->command_history()) EXPECT_NE(args[0], "sc");
}

TEST_F(BatchTest, UnescapedDataIsAnInjection) {
  machine_->set_admin(true);
  // The quotes close after `a`, so each `&` separates commands: reg stores "a", sc stops the
  // service, and `"b" /f` is left as a command of its own. Without /t the value is stored as
  // REG_SZ.
  run_batch(
      "@echo off\r\nreg add \"HKCU\\Software\\SimTest\" /v V /d \"a\" & sc stop Spooler & \"b\" "
      "/f\r\n");
  EXPECT_FALSE(machine_->service_running("Spooler"));
  EXPECT_EQ(stored(), RegValue::sz("a"));
}

TEST_F(BatchTest, BatchRunsAsItsInvokerAndDeletesItselfWhenNotHeld) {
  const std::string batch =
      "@echo off\r\nreg add \"HKLM\\SOFTWARE\\SimTest\" /v \"V\" /t REG_DWORD /d 1 /f\r\n"
      "del \"%~f0\"\r\n";
  auto output = run_batch(batch);
  // The second message comes from the batch itself: `del` removed the file, so cmd cannot read on
  // from it.
  EXPECT_EQ(output.err, "ERROR: Access is denied.\r\nThe batch file cannot be found.\r\n");
  EXPECT_FALSE(read(Hive::local_machine, R"(SOFTWARE\SimTest)", "V"));
  EXPECT_FALSE(machine_->files().is_file(path_));

  machine_->set_admin(true);
  output = run_batch(batch);
  EXPECT_EQ(read(Hive::local_machine, R"(SOFTWARE\SimTest)", "V"), RegValue::dword(1));
  const auto log = machine_->command_log();
  // Guards the index below, which would wrap around on a shorter log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].line,
            R"(reg add "HKLM\SOFTWARE\SimTest" /v "V" /t REG_DWORD /d 1 /f)");
  // The logged arguments show `%~f0` already expanded to the full path.
  EXPECT_EQ(log.back().args, (std::vector<std::string>{"del", path_}));
}

TEST_F(BatchTest, HeldBatchFileCannotBeDeletedByIt) {
  auto held =
      machine_->files().create_held_file(R"(C:\Users\gamer\AppData\Local\Temp)", "x_", ".bat",
                                         "@echo off\r\ndel \"%~f0\"\r\necho after\r\n");
  ASSERT_TRUE(held);
  // The failed `del` leaves the file readable, so the script goes on to its last line, unlike a
  // batch that deleted itself.
  const auto output = run({"cmd", "/c", held->path()});
  EXPECT_EQ(output.err,
            "The process cannot access the file because it is being used by another process.\r\n");
  EXPECT_EQ(output.out, "after\r\n");
  EXPECT_TRUE(machine_->files().is_file(held->path()));
  // Copied because the object that supplies the path is destroyed by the reset, which also ends
  // the hold.
  const std::string path = held->path();
  held.reset();
  EXPECT_TRUE(run({"cmd", "/c", "del", path}).err.empty());
  EXPECT_FALSE(machine_->files().is_file(path));
}

TEST_F(BatchTest, CommandLineOfCmdKeepsUndefinedVariablesAndRunsChains) {
  // Unlike in a batch file, an undefined variable stays as typed here and `%%` is not reduced to
  // one sign.
  auto output = run({"cmd", "/c", "echo %USERNAME% %NOT_SET% 5%% & exit 3"});
  EXPECT_EQ(output.out, "gamer %NOT_SET% 5%% \r\n");
  EXPECT_EQ(output.exit_code, 3);
  output = run({"cmd", "/c", "nothing-like-this.exe"});
  EXPECT_EQ(output.exit_code, 9009);
  EXPECT_EQ(output.err,
            "'nothing-like-this.exe' is not recognized as an internal or external command,\r\n"
            "operable program or batch file.\r\n");
}

}  // namespace
}  // namespace sim_test

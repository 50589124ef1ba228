// The gaming account's lifecycle on the simulated PC.
#include "utils/shadow_profile.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "platform/sim/state/scheduled_tasks.h"
#include "platform/sim/state/task_xml.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "test_support/windows_overlay.h"

namespace utils {
namespace {

using platform::AccountResult;
using platform::SecretText;
using platform::TaskResult;

constexpr const char* kPassword = "Gam3r-Pass";
constexpr const char* kProgram = R"(C:\Program Files\Torvane\Torvane.exe)";
constexpr const char* kPublicLink = R"(C:\Users\Public\Desktop\Torvane.lnk)";
// The folder the account gets when C:\Users\Torvane is taken already, as the deletion test
// arranges.
constexpr const char* kProfile = R"(C:\Users\Torvane.GAMING-PC)";
// Compared as a whole, line breaks included, so a change of wording in the program must be made
// here too.
constexpr const char* kSwitched =
    "Lock screen opened. Select 'Torvane' to switch.\n"
    "If not visible, click 'Other user' and enter:\n"
    "Username: Torvane";

// Task paths begin with a backslash, the scheduler's root folder; the messages to the user name
// the tasks without it.
constexpr const char* kAutoStart = "\\TorvaneAutoStart";
constexpr const char* kPause = "\\TorvanePauseWU";
constexpr const char* kResume = "\\TorvaneResumeWU";
constexpr const char* kUpdateServiceKey = R"(SYSTEM\CurrentControlSet\Services\wuauserv)";

// The machine's Task Scheduler, with registrations and deletions of chosen tasks refused or
// answered late.
class ChosenTasks final : public platform::TaskScheduler {
 public:
  // Keeps only a reference, so the machine's scheduler must outlive this object.
  explicit ChosenTasks(platform::TaskScheduler& machine) : machine_(machine) {}

  // Each of these holds one full task path. Left empty it matches no task, so by default
  // everything passes through to the machine.
  std::string refuse_register;
  std::string refuse_delete;
  std::string slow_register;

  TaskResult register_task(std::string_view path, std::string_view xml,
                           platform::TaskAccount account) override {
    // The delay comes before the call is passed on, so a late registration still takes effect
    // after the caller has given up. 1500 ms is well past the 500 ms limit that the test using it
    // sets.
    if (path == slow_register) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (path == refuse_register) return denied();
    return machine_.register_task(path, xml, account);
  }
  TaskResult delete_task(std::string_view path) override {
    if (path == refuse_delete) return denied();
    return machine_.delete_task(path);
  }
  TaskResult run_task(std::string_view path) override { return machine_.run_task(path); }
  std::optional<platform::TaskState> task_state(std::string_view path) override {
    return machine_.task_state(path);
  }

 private:
  // Answers in place of the machine, so a refused call changes nothing there.
  static TaskResult denied() { return {platform::TaskStatus::access_denied, "Access is denied."}; }
  platform::TaskScheduler& machine_;
};

// What a stored task does, in a few words: its triggers ("LogonTrigger Torvane"), its principal
// ("S-1-5-18 ServiceAccount HighestAvailable") and its action.
struct TaskSummary {
  std::vector<std::string> triggers;
  std::string principal;
  std::string action;

  // Triggers are compared in order, so the expected lists must follow the order in the stored XML.
  bool operator==(const TaskSummary&) const = default;
};

// GoogleTest prints both sides of a failed comparison through this operator; without it a mismatch
// would show only raw bytes.
std::ostream& operator<<(std::ostream& out, const TaskSummary& task) {
  out << task.principal << " | " << task.action << " |";
  for (const auto& trigger : task.triggers) out << " " << trigger << ";";
  return out;
}

// Reads the XML the scheduler stored, not what the program passed in. Gives nullopt when the task
// is absent or its XML does not parse, which then differs from any expected summary. The task must
// have a Triggers element.
std::optional<TaskSummary> summary(sim::Machine& machine, std::string_view path) {
  const auto xml = sim::stored_task_xml(machine.sandbox(), path);
  const auto root = xml ? sim::parse_xml(*xml) : std::nullopt;
  if (!root) return std::nullopt;
  TaskSummary task;
  for (const auto& trigger : root->child("Triggers")->children) {
    std::string words = trigger.name;
    // StateChange comes before UserId, which gives "SessionStateChangeTrigger ConsoleConnect
    // GAMING-PC\gamer". A boot trigger has neither and stays a single word.
    for (const char* part : {"StateChange", "UserId"}) {
      if (const auto text = trigger.text_at(part)) words += " " + *text;
    }
    task.triggers.push_back(words);
  }
  // A missing element becomes "-", so an action without arguments ends in " -", as the auto-start
  // task's does.
  const auto text = [&](const char* at) { return root->text_at(at).value_or("-"); };
  task.principal = text("Principals/Principal/UserId") + " " +
                   text("Principals/Principal/LogonType") + " " +
                   text("Principals/Principal/RunLevel");
  task.action = text("Actions/Exec/Command") + " " + text("Actions/Exec/Arguments");
  return task;
}

// A fresh simulated PC on which the program runs with administrator rights, seen through an
// overlay that can answer account calls, and the gaming-account object on it.
class ShadowProfileTest : public ::testing::Test {
 protected:
  // The machine needs the sandbox's path and the overlay needs the machine, so this relies on the
  // order in which the members are declared. The profile object comes last, once the overlay is
  // complete.
  ShadowProfileTest()
      : machine_(sim::Machine::fresh({.sandbox = sandbox_.path(), .admin = true})),
        overlay_(*machine_) {
    renew_profile();
  }

  void renew_profile(std::chrono::milliseconds timeout = ShadowProfile::SUBPROCESS_TIMEOUT) {
    // The old object must go before the new one is made: its destructor waits for calls that ran
    // past their time-out. Tests call this for that wait as much as for a new time-out.
    profile_.reset();
    profile_ = std::make_unique<ShadowProfile>(overlay_, timeout);
  }

  // Defaults to the password that sign_in_to_account() uses; a test that creates with another one
  // must sign in by itself.
  ActionResult create(const char* password = kPassword) {
    return profile_->create_profile(SecretText(password));
  }

  // Signs in to the gaming account at the lock screen, as a standard user.
  void sign_in_to_account() {
    // A failed ASSERT in a helper leaves only the helper, not the test that called it.
    ASSERT_TRUE(machine_->sign_in("Torvane", kPassword));
    // Administrator rights are a switch of their own on the simulated PC, not tied to the
    // signed-in user, so they are dropped by hand.
    machine_->set_admin(false);
  }

  // Back in the main account; the gaming account's session ended.
  void back_to_main_account() {
    // The main account has an empty password. Ending the gaming session matters for deletion:
    // while it lasts, the profile folder cannot be removed.
    ASSERT_TRUE(machine_->sign_in("gamer", ""));
    machine_->sign_out("Torvane");
    machine_->set_admin(true);
  }

  // An account call answered with `code`; the others reach the machine.
  void refuse(std::string_view function, std::uint32_t code, std::string text) {
    // The name and text are copied into the handler, since it runs long after this function has
    // returned. Answering nullopt lets a call through to the machine.
    overlay_.on_account_call([function = std::string(function), code,
                              text](std::string_view called) -> std::optional<AccountResult> {
      if (called != function) return std::nullopt;
      return AccountResult{code, text};
    });
  }

  bool exists(const std::string& path) { return machine_->files().is_file(path); }
  void write(const std::string& path, const std::string& data) {
    // The path needs a backslash: what stands before the last one is made as the folder.
    machine_->sandbox().make_directories(path.substr(0, path.find_last_of('\\')));
    ASSERT_TRUE(machine_->files().write_file(path, data)) << path;
  }

  // The Task Scheduler that refuses chosen calls, from now on.
  ChosenTasks& chosen_tasks() {
    // The profile object reaches the scheduler through the overlay, so it need not be made again.
    // The returned reference stays good until the next call of this helper or the end of the test.
    chosen_ = std::make_unique<ChosenTasks>(machine_->tasks());
    overlay_.use_tasks(*chosen_);
    return *chosen_;
  }

  // Members are destroyed in reverse order. The profile object goes first and waits for calls
  // still running, while the scheduler, overlay and machine those calls use are alive. Moving
  // profile_ up would break that.
  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
  test_support::WindowsOverlay overlay_;
  std::unique_ptr<ChosenTasks> chosen_;
  std::unique_ptr<ShadowProfile> profile_;
};

TEST_F(ShadowProfileTest, CreateMakesAStandardAccountAndTheProgramShortcut) {
  EXPECT_FALSE(profile_->profile_exists());
  // Starts at -1, so the 100 below can only come from the callback. Only the last report is
  // checked, not the steps before it.
  int last_percent = -1;
  const auto [done, message] =
      profile_->create_profile(SecretText(kPassword), [&](int percent) { last_percent = percent; });
  EXPECT_TRUE(done);
  EXPECT_EQ(message, "Shadow Profile created successfully");
  EXPECT_EQ(last_percent, 100);
  EXPECT_TRUE(profile_->profile_exists());

  // Looks in the machine's own account table, so the check does not rest on the program's view of
  // what it made.
  const auto account = machine_->account_table().find("Torvane");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->comment, "Gaming Profile - Torvane");
  EXPECT_FALSE(account->admin);
  EXPECT_TRUE(account->users_member);
  // Signing in shows that the stored password is the one given.
  EXPECT_TRUE(machine_->sign_in("Torvane", kPassword));

  const auto link = machine_->shortcuts().read_shortcut(kPublicLink);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, kProgram);
  EXPECT_EQ(link->working_directory, R"(C:\Program Files\Torvane)");
  EXPECT_EQ(link->description, "Torvane - Gaming Optimization Tool");
  // No logo.ico lies beside the program on a fresh machine, so the icon is left empty.
  EXPECT_EQ(link->icon_path, "");
}

TEST_F(ShadowProfileTest, CreateSchedulesTheThreeTasksWithTheirTriggersAndPrincipals) {
  ASSERT_TRUE(create().first);
  // Auto-start runs as the gaming user without raised rights. Both Windows Update tasks run as
  // S-1-5-18, the local system account, because a standard user may not reconfigure a service.
  // Pause fires at the gaming account's logon; resume fires at boot and whenever the main user
  // logs on, connects to the console or unlocks, so any way back to the main account turns updates
  // on again.
  const struct {
    const char* path;
    TaskSummary task;
  } expected[] = {
      {kAutoStart,
       {{"LogonTrigger Torvane"},
        "Torvane InteractiveToken LeastPrivilege",
        std::string("\"") + kProgram + "\" -"}},
      {kPause,
       {{"LogonTrigger Torvane"},
        "S-1-5-18 ServiceAccount HighestAvailable",
        R"("cmd.exe" /c net stop wuauserv & sc config wuauserv start= disabled)"}},
      {kResume,
       {{"BootTrigger", R"(LogonTrigger GAMING-PC\gamer)",
         R"(SessionStateChangeTrigger ConsoleConnect GAMING-PC\gamer)",
         R"(SessionStateChangeTrigger SessionUnlock GAMING-PC\gamer)"},
        "S-1-5-18 ServiceAccount HighestAvailable",
        R"("cmd.exe" /c sc config wuauserv start= demand)"}},
  };
  for (const auto& e : expected) {
    // The summary comes from the stored XML and the state from the scheduler; a task has to show
    // up in both.
    EXPECT_EQ(summary(*machine_, e.path), e.task) << e.path;
    EXPECT_TRUE(machine_->tasks().task_state(e.path)) << e.path;
  }
  // Creating again after a delete replaces nothing by hand: the tasks are simply made again.
  ASSERT_TRUE(profile_->delete_profile().first);
  ASSERT_TRUE(create().first);
  for (const auto& e : expected) EXPECT_EQ(summary(*machine_, e.path), e.task) << e.path;
}

TEST_F(ShadowProfileTest, EachRefusedTaskIsOnlyLoggedAndARefusedResumeMakesNoPause) {
  // Each row names the task to refuse or delay, the warning that must be logged, and which tasks
  // must and must not be there afterwards. In the resume row the pause task is absent too: alone
  // it would disable Windows Update with nothing to turn it back on.
  const struct {
    const char* refused;
    const char* slow;
    const char* warning;
    std::vector<const char*> made;
    std::vector<const char*> absent;
  } cases[] = {
      {kAutoStart,
       "",
       "Auto-start setup: Could not setup auto-start: Access is denied.",
       {kPause, kResume},
       {kAutoStart}},
      {kResume,
       "",
       "WU pause setup: Could not configure Windows Update resume",
       {kAutoStart},
       {kResume, kPause}},
      {kPause,
       "",
       "WU pause setup: Could not configure Windows Update pause",
       {kAutoStart, kResume},
       {kPause}},
      // The registration that ran late goes on; it is waited for below.
      {"", kAutoStart, "Auto-start setup: Timeout setting up auto-start", {kPause, kResume}, {}},
  };
  ChosenTasks& tasks = chosen_tasks();
  for (const auto& c : cases) {
    // Long enough for the normal registrations, too short for the one delayed by 1500 ms.
    renew_profile(std::chrono::milliseconds(500));
    tasks.refuse_register = c.refused;
    tasks.slow_register = c.slow;
    // Made anew for each case, so a warning from an earlier row cannot satisfy a later one.
    const test_support::LogCapture log("shadow_profile");
    EXPECT_EQ(create(), ActionResult(true, "Shadow Profile created successfully")) << c.warning;
    EXPECT_TRUE(log.has(c.warning)) << c.warning;
    for (const char* path : c.made) EXPECT_TRUE(machine_->tasks().task_state(path)) << path;
    for (const char* path : c.absent) EXPECT_FALSE(machine_->tasks().task_state(path)) << path;
    // The wait has to come before the fields are cleared, because the delayed call reads
    // refuse_register only after its sleep. It also has to come before the deletion, or the late
    // task could appear after its removal and leak into the next case.
    renew_profile();  // waits for a registration that ran on
    tasks.refuse_register.clear();
    tasks.slow_register.clear();
    ASSERT_TRUE(profile_->delete_profile().first);
  }
}

TEST_F(ShadowProfileTest, DeleteRemovesTheTasksAndSetsWindowsUpdateBack) {
  // Reads the service's start type straight from the registry: 4 is disabled, 3 is manual start.
  const auto update_start = [&] {
    return machine_->raw_registry()
        .read(platform::Hive::local_machine, kUpdateServiceKey, "Start")
        .value.as<std::uint32_t>();
  };
  ASSERT_TRUE(create().first);
  // What the pause task does at the account's sign-in.
  ASSERT_EQ(machine_->processes()
                .run({"sc", "config", "wuauserv", "start=", "disabled"}, std::chrono::seconds(5))
                .output->exit_code,
            0);
  // Makes sure that updates really are off; otherwise the restored value checked below would prove
  // nothing.
  ASSERT_EQ(update_start(), 4u);
  // One is gone already, which is no failure.
  ASSERT_TRUE(machine_->tasks().delete_task(kPause).ok());
  const test_support::LogCapture log("shadow_profile");
  EXPECT_EQ(profile_->delete_profile(), ActionResult(true, "Shadow Profile deleted successfully"));
  for (const char* path : {kAutoStart, kPause, kResume}) {
    EXPECT_EQ(machine_->tasks().task_state(path), std::nullopt) << path;
  }
  // Deletion brings back manual start, the same state the resume task sets with "start= demand".
  EXPECT_EQ(update_start(), 3u);
  EXPECT_TRUE(log.has("Auto-start scheduled task removed"));
  EXPECT_TRUE(log.has("Windows Update pause tasks removed and WU restored"));
}

TEST_F(ShadowProfileTest, RefusedTaskRemovalIsReportedAndTheRestGoesOn) {
  ChosenTasks& tasks = chosen_tasks();
  ASSERT_TRUE(create().first);
  // The pause task stays and is named in the message, yet the resume task is still removed: one
  // refusal does not stop the other removal.
  tasks.refuse_delete = kPause;
  EXPECT_EQ(profile_->remove_wu_pause_tasks(),
            ActionResult(false, "Could not remove TorvanePauseWU (Access is denied.)"));
  EXPECT_EQ(machine_->tasks().task_state(kResume), std::nullopt);
  EXPECT_TRUE(machine_->tasks().task_state(kPause));
  // The field holds one path, so refusing auto-start lifts the refusal of the pause task.
  tasks.refuse_delete = kAutoStart;
  EXPECT_EQ(profile_->remove_auto_start(),
            ActionResult(false, "Could not remove auto-start: Access is denied."));
  // Deleting the account succeeds even though its auto-start task cannot be removed.
  EXPECT_EQ(profile_->delete_profile(), ActionResult(true, "Shadow Profile deleted successfully"));
  EXPECT_FALSE(profile_->profile_exists());
  // With the refusal lifted, the task left behind can still be removed after the account is gone.
  tasks.refuse_delete.clear();
  EXPECT_EQ(profile_->remove_auto_start(), ActionResult(true, "Auto-start removed"));
  EXPECT_EQ(profile_->remove_wu_pause_tasks(), ActionResult(true, "Windows Update restored"));

  // Windows Update left disabled is no restore.
  overlay_.on_run([](const std::vector<std::string>& args) -> std::optional<platform::RunOutcome> {
    // Only sc is answered here; other commands reach the machine. The answer is a command that ran
    // and ended with code 5, so starting sc successfully is not enough: its exit code has to be
    // looked at.
    if (args.front() != "sc") return std::nullopt;
    return platform::RunOutcome{.output = platform::CommandOutput{5, "", "Access is denied.\r\n"}};
  });
  const test_support::LogCapture log("shadow_profile");
  // The tasks were removed above, so this failure comes from the service command alone.
  EXPECT_EQ(profile_->remove_wu_pause_tasks(),
            ActionResult(false, "Windows Update is still disabled"));
  EXPECT_TRUE(log.has("Could not set Windows Update back to manual start: Access is denied."));
}

TEST_F(ShadowProfileTest, ShortcutTakesTheIconBesideTheProgram) {
  // The file has to lie in the program's own folder. The shortcut is made here without any
  // account, so this step does not depend on create_profile().
  ASSERT_TRUE(machine_->files().write_file(R"(C:\Program Files\Torvane\logo.ico)", "ico"));
  ASSERT_TRUE(profile_->create_public_shortcut().first);
  EXPECT_EQ(machine_->shortcuts().read_shortcut(kPublicLink)->icon_path,
            R"(C:\Program Files\Torvane\logo.ico)");
}

TEST_F(ShadowProfileTest, CreateRefusesBeforeAnyWindowsChange) {
  struct Case {
    std::string password;
    const char* message;
  };
  // "äöü" is three characters but six bytes in UTF-8, so the lower limit must count characters. A
  // tab at the end is refused like a space, and 128 is one above the upper limit. " abcd" is long
  // enough, so it fails only for its space.
  const Case cases[] = {
      {"", "Password must be at least 4 characters"},
      {"abc", "Password must be at least 4 characters"},
      {"äöü", "Password must be at least 4 characters"},
      {" abcd", "Password must not begin or end with a space"},
      {"abcd\t", "Password must not begin or end with a space"},
      {std::string(128, 'x'), "Password must be at most 127 characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(create(c.password.c_str()), ActionResult(false, c.message)) << c.password;
  }
  EXPECT_FALSE(profile_->profile_exists());

  // The password is valid this time, which leaves the missing rights as the only reason to refuse.
  machine_->set_admin(false);
  EXPECT_EQ(create(), ActionResult(false, "Administrator permissions required"));
  machine_->set_admin(true);
  // None of the refusals so far has run a command.
  EXPECT_TRUE(machine_->command_history().empty());
  ASSERT_TRUE(create().first);
  // Creating the account does run commands, so the refused second attempt is compared with this
  // count instead of with zero.
  const auto ran = machine_->command_history().size();  // the simulated scheduler's own tool
  EXPECT_EQ(create(), ActionResult(false, "User 'Torvane' already exists"));
  EXPECT_EQ(machine_->command_history().size(), ran);
}

TEST_F(ShadowProfileTest, PasswordReachesWindowsUnchanged) {
  // The shortest and the longest password allowed, 4 and 127 characters, and one that mixes three
  // scripts. Signing in with the same text shows that nothing was cut or converted on the way.
  for (const std::string& password :
       {std::string("abcd"), std::string("Pässwörd-Ωμέγα-密码"), std::string(127, 'p')}) {
    ASSERT_TRUE(create(password.c_str()).first) << password;
    EXPECT_TRUE(machine_->sign_in("Torvane", password)) << password;
    // The program refuses to delete the account it runs in, so the test returns to the main
    // account before each deletion.
    ASSERT_TRUE(machine_->sign_in("gamer", ""));
    machine_->sign_out("Torvane");
    ASSERT_TRUE(profile_->delete_profile().first);
  }
}

TEST_F(ShadowProfileTest, RefusedAccountGivesTheMessageForItsFailure) {
  struct Case {
    std::uint32_t code;
    const char* text;
    const char* message;
  };
  // Three codes have a message of their own. The last row's code has none, so the system's text is
  // shown unchanged. The log keeps the code and the original text for each row, also where the
  // user sees another message.
  const Case cases[] = {
      {2245, "The password does not meet the password policy requirements.",
       "Password does not meet Windows policy requirements. Try a longer password with "
       "uppercase, lowercase, and numbers."},
      {2224, "The account already exists.", "User 'Torvane' already exists."},
      {5, "Access is denied.", "Access denied. Run the application as Administrator."},
      {1326, "Some other failure.", "Some other failure."},
  };
  const test_support::LogCapture log("shadow_profile");
  for (const auto& c : cases) {
    // Each round replaces the answer of the round before.
    refuse("NetUserAdd", c.code, c.text);
    EXPECT_EQ(create(), ActionResult(false, c.message)) << c.code;
    EXPECT_TRUE(
        log.has(std::string("Failed to create user: ") + std::to_string(c.code) + ": " + c.text));
  }
  // The account call comes first; once it is refused, no shortcut is made either.
  EXPECT_FALSE(machine_->account_table().find("Torvane"));
  EXPECT_FALSE(exists(kPublicLink));
}

TEST_F(ShadowProfileTest, FailureTextsMapByCodeThenByWords) {
  struct Case {
    std::uint32_t code;
    const char* text;
    const char* starts;
  };
  // Code 1 has no message of its own, so those rows are decided by words in the text. The Spanish
  // policy texts show the limits: "complexity" is recognised, while "complejidad" and "contraseña"
  // are not, and such texts are shown with ñ turned into n. The row with 2224 has no text at all
  // and is decided by its code. An unknown text comes back as it is.
  const Case cases[] = {
      {1, "La password no cumple la complexity de la directiva", "Password does not meet"},
      {1, "La contraseña no cumple la directiva de contraseñas", "La contrasena no cumple"},
      {1, "La contraseña no cumple los requisitos de complejidad", "La contrasena no cumple"},
      {1, "El usuario ya existe", "User 'Torvane' already exists."},
      {1, "Acceso denegado.", "Access denied."},
      {1, "The password is too short.", "Password does not meet"},
      {2224, "", "User 'Torvane' already exists."},
      {1, "Unbekannter Fehler", "Unbekannter Fehler"},
  };
  for (const auto& c : cases) {
    // Only the beginning is compared, since some of the messages go on with advice.
    EXPECT_TRUE(ShadowProfile::_interpret_net_user_error(c.code, c.text).starts_with(c.starts))
        << c.text;
  }
}

TEST_F(ShadowProfileTest, AccountCallPastItsTimeOutIsReportedAndWaitedFor) {
  // 20 ms against calls that take at least 300 ms. The handler then answers nullopt, so the call
  // still reaches the machine.
  renew_profile(std::chrono::milliseconds(20));
  overlay_.on_account_call([](std::string_view function) -> std::optional<AccountResult> {
    if (function == "NetUserAdd" || function == "NetUserDel") {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return std::nullopt;
  });
  EXPECT_EQ(create(), ActionResult(false, "Operation timed out. Please try again."));
  renew_profile(std::chrono::milliseconds(20));  // waits for the call that ran on
  // The account exists although creation was reported as timed out: giving up the wait does not
  // cancel the call.
  ASSERT_TRUE(profile_->profile_exists());
  // The deletion also runs on past its limit; this time the fixture's teardown waits for it.
  EXPECT_EQ(profile_->delete_profile(),
            ActionResult(false, "Operation timed out. Please try again."));
}

TEST_F(ShadowProfileTest, FailedSideStepsKeepTheAccount) {
  // The shortcut and the auto-start task both point at this file, so both steps fail, each with
  // its own log line.
  ASSERT_TRUE(machine_->files().remove_file(kProgram));
  const test_support::LogCapture log("shadow_profile");
  EXPECT_EQ(create(), ActionResult(true, "Shadow Profile created successfully"));
  EXPECT_TRUE(profile_->profile_exists());
  EXPECT_FALSE(exists(kPublicLink));
  EXPECT_TRUE(log.has("Shortcut creation: Application executable not found"));
  EXPECT_TRUE(log.has("Auto-start setup: Application executable not found"));
  EXPECT_EQ(machine_->tasks().task_state(kAutoStart), std::nullopt);
  // The pause task runs cmd.exe and does not need the program file.
  EXPECT_TRUE(machine_->tasks().task_state(kPause));
}

TEST_F(ShadowProfileTest, InsideTheAccountIsAskedOfTheProcessToken) {
  ASSERT_TRUE(create().first);
  // The environment names the gaming account while the main user is signed in, and the answer must
  // still be no. Below, the variable is missing inside the account, and the answer must be yes.
  overlay_.set_environment("USERNAME", "Torvane");
  EXPECT_FALSE(profile_->is_running_as_shadow_profile());
  sign_in_to_account();
  overlay_.set_environment("USERNAME", std::nullopt);
  EXPECT_TRUE(profile_->is_running_as_shadow_profile());
  EXPECT_TRUE(profile_->get_profile_info().is_current);
}

TEST_F(ShadowProfileTest, SwitchLocksTheWorkstationOnlyForAnotherUsersAccount) {
  EXPECT_EQ(profile_->switch_to_profile(), ActionResult(false, "Shadow Profile does not exist"));
  EXPECT_EQ(machine_->account_table().locks(), 0);
  ASSERT_TRUE(create().first);
  // Switching does not sign anyone in. It locks the workstation and returns instructions for the
  // user.
  EXPECT_EQ(profile_->switch_to_profile(), ActionResult(true, kSwitched));
  EXPECT_EQ(machine_->account_table().locks(), 1);
  sign_in_to_account();
  EXPECT_EQ(profile_->switch_to_profile(), ActionResult(false, "Already using Shadow Profile"));
  // The count stays at 1: a refused switch must not lock the screen.
  EXPECT_EQ(machine_->account_table().locks(), 1);
}

TEST_F(ShadowProfileTest, DeleteRemovesWhatTheAccountOwnsAndNothingElse) {
  // A folder of that name that belongs to someone else, and the main account's files.
  write(R"(C:\Users\Torvane\Saves\slot1.sav)", "other");
  ASSERT_TRUE(create().first);
  // The first sign-in makes the profile folder. C:\Users\Torvane is taken by then, so the account
  // gets the name with the computer's name added.
  sign_in_to_account();
  write(std::string(kProfile) + R"(\Desktop\note.txt)", "x");
  // Needed for the deletion: it is refused inside the account, and an open session would hold the
  // folder.
  back_to_main_account();
  EXPECT_EQ(profile_->get_profile_folder(), kProfile);

  const test_support::LogCapture log("shadow_profile");
  EXPECT_EQ(profile_->delete_profile(), ActionResult(true, "Shadow Profile deleted successfully"));
  EXPECT_FALSE(profile_->profile_exists());
  EXPECT_FALSE(exists(kPublicLink));
  EXPECT_FALSE(machine_->files().is_directory(kProfile));
  EXPECT_TRUE(log.has(std::string("Profile folder ") + kProfile + " removed"));
  // Deletion must go by the folder Windows recorded for the account. Going by its name would
  // destroy this one.
  EXPECT_TRUE(exists(R"(C:\Users\Torvane\Saves\slot1.sav)"));
  EXPECT_TRUE(exists(R"(C:\Users\gamer\Documents\Saves\slot1.sav)"));
  // Without the account the folder is only guessed, and here the guess is somebody else's. The
  // real folder therefore has to be found out before the account is deleted.
  EXPECT_EQ(profile_->get_profile_folder(), R"(C:\Users\Torvane)");
}

TEST_F(ShadowProfileTest, DeleteRefusals) {
  EXPECT_EQ(profile_->delete_profile(), ActionResult(false, "Shadow Profile does not exist"));
  ASSERT_TRUE(create().first);
  // Rights are tested from the main account, so that being inside the gaming account cannot be the
  // cause.
  machine_->set_admin(false);
  EXPECT_EQ(profile_->delete_profile(), ActionResult(false, "Administrator permissions required"));
  // Signs in directly and puts the rights back, because sign_in_to_account() drops them and the
  // refusal would then be about permissions again.
  ASSERT_TRUE(machine_->sign_in("Torvane", kPassword));
  machine_->set_admin(true);
  EXPECT_EQ(profile_->delete_profile(),
            ActionResult(false, "Cannot delete profile while using it"));
  EXPECT_TRUE(profile_->profile_exists());
}

TEST_F(ShadowProfileTest, RefusedAccountDeletionKeepsTheAccountShortcutAndFolder) {
  ASSERT_TRUE(create().first);
  // The sign-in makes a profile folder, so there is something that a failed deletion could wrongly
  // remove.
  sign_in_to_account();
  back_to_main_account();
  // The shortcut and folder may go only after Windows has deleted the account; otherwise a refusal
  // would leave a damaged account behind.
  refuse("NetUserDel", 5, "Access is denied.");
  EXPECT_EQ(profile_->delete_profile(),
            ActionResult(false, "Error deleting user: Access is denied."));
  EXPECT_TRUE(profile_->profile_exists());
  EXPECT_TRUE(exists(kPublicLink));
  EXPECT_TRUE(machine_->files().is_directory(profile_->get_profile_folder()));
}

TEST_F(ShadowProfileTest, ProfileThatCannotGoLeavesTheDeletionDone) {
  ASSERT_TRUE(create().first);
  const test_support::LogCapture log("shadow_profile");
  EXPECT_TRUE(profile_->delete_profile().first);
  // With no sign-in there is no folder, which is logged and not treated as a failure.
  EXPECT_TRUE(log.has("Profile folder already removed"));  // it never signed in
  ASSERT_TRUE(create().first);
  sign_in_to_account();
  ASSERT_TRUE(machine_->sign_in("gamer", ""));  // the gaming account stays signed in
  machine_->set_admin(true);
  // Asked for before the deletion, since afterwards the path could only be guessed.
  const std::string folder = profile_->get_profile_folder();
  EXPECT_EQ(profile_->delete_profile(), ActionResult(true, "Shadow Profile deleted successfully"));
  EXPECT_FALSE(profile_->profile_exists());
  // The open session holds the folder. It stays on disk while the account itself is gone, and the
  // result is still a success.
  EXPECT_TRUE(machine_->files().is_directory(folder));
  const auto lines = log.lines();
  // Only the start of the line is compared, as the reason for the failure may follow.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with("Could not fully remove " + folder);
  }));
}

TEST_F(ShadowProfileTest, InformationRecordFollowsTheAccount) {
  auto info = profile_->get_profile_info();
  EXPECT_FALSE(info.exists);
  // The name is known before there is any account.
  EXPECT_EQ(info.username, "Torvane");
  // This tells about the running process, not about the gaming account: it is true here and turns
  // false after the sign-in below.
  EXPECT_TRUE(info.has_admin);
  EXPECT_FALSE(info.last_logon);

  ASSERT_TRUE(create().first);
  // "Never" means that the account exists but has not been used; without an account the field is
  // empty.
  EXPECT_EQ(profile_->get_profile_info().last_logon, "Never");
  sign_in_to_account();
  info = profile_->get_profile_info();
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.has_admin);
  ASSERT_TRUE(info.last_logon);
  // Must match the whole text: date, hour and minute, with no seconds.
  EXPECT_TRUE(std::regex_match(*info.last_logon, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)")))
      << *info.last_logon;
}

TEST_F(ShadowProfileTest, GuessedFolderFollowsTheSystemDrive) {
  // There is no account in this test, so the path is built from the system drive and the account's
  // name. Without the variable, C: is used.
  EXPECT_EQ(profile_->get_profile_folder(), R"(C:\Users\Torvane)");
  overlay_.set_environment("SystemDrive", "D:");
  EXPECT_EQ(profile_->get_profile_folder(), R"(D:\Users\Torvane)");
  overlay_.set_environment("SystemDrive", std::nullopt);
  EXPECT_EQ(profile_->get_profile_folder(), R"(C:\Users\Torvane)");
}

TEST_F(ShadowProfileTest, FirstRunMarkerLiesInTheAccountsHomeFolder) {
  // False while outside the gaming account, although no marker exists yet.
  EXPECT_FALSE(profile_->is_first_run_in_shadow());
  ASSERT_TRUE(create().first);
  sign_in_to_account();
  EXPECT_TRUE(profile_->is_first_run_in_shadow());
  profile_->mark_shadow_optimized();
  EXPECT_FALSE(profile_->is_first_run_in_shadow());
  // Read through the machine's files, which pins the marker's name and place. A new name would
  // make the program take used accounts for new ones.
  const auto marker = machine_->files().read_file(profile_->get_profile_folder() +
                                                  R"(\.torvane_shadow_optimized_v1)");
  ASSERT_TRUE(marker);
  // The fraction of a second may be missing, but the final newline may not.
  EXPECT_TRUE(std::regex_match(
      *marker, std::regex(R"(Optimized on \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\n)")))
      << *marker;
}

// The first-login steps, for the signed-in user.
class FirstLoginStepsTest : public ShadowProfileTest {
 protected:
  // A fatal failure here keeps the test body from running. The home folder is asked for after the
  // sign-in, because before it the path would only be a guess.
  void SetUp() override {
    ASSERT_TRUE(create().first);
    sign_in_to_account();
    home_ = profile_->get_profile_folder();
  }

  // An unreadable or missing value becomes nullopt, so it shows up as a failed comparison and not
  // as some default.
  std::optional<platform::RegValue> user_value(const char* key, const char* name) {
    const auto read = machine_->raw_registry().read(platform::Hive::current_user, key, name);
    if (!read.ok()) return std::nullopt;
    return read.value;
  }

  std::string home_;
};

TEST_F(FirstLoginStepsTest, CleanupCountsWhatIsGoneAndNothingThatStays) {
  const std::string temp = home_ + R"(\AppData\Local\Temp)";
  // Three files can be removed: 1000 bytes, 2 << 20 and 3 << 20, together 5243880 bytes, reported
  // as 5 whole megabytes. The two files held open below stay and must not be counted.
  write(temp + R"(\setup.log)", std::string(1000, 'x'));
  write(temp + R"(\7zS1\payload.bin)", std::string(2 << 20, 'x'));
  write(temp + R"(\locked\in_use.dat)", "held");
  write(home_ + R"(\AppData\Local\D3DSCache\a\e8b1.idx)", std::string(3 << 20, 'x'));
  write(home_ + R"(\AppData\Local\NVIDIA\DXCache\b.nvph)", "held");
  // Kept in named variables so that both files stay in use until the test ends; dropping them
  // early would let the cleanup remove the files.
  const auto held_temp = machine_->sandbox().hold(temp + R"(\locked\in_use.dat)");
  const auto held_cache =
      machine_->sandbox().hold(home_ + R"(\AppData\Local\NVIDIA\DXCache\b.nvph)");
  ASSERT_TRUE(held_temp && held_cache);

  // TEMP and LOCALAPPDATA\Temp name the same folder, which is walked once.
  EXPECT_EQ(profile_->cleanup_temp_files(), (std::pair<int, std::uint64_t>(3, 5)));
  EXPECT_FALSE(exists(temp + R"(\setup.log)"));
  EXPECT_TRUE(exists(temp + R"(\locked\in_use.dat)"));
  EXPECT_TRUE(exists(home_ + R"(\AppData\Local\NVIDIA\DXCache\b.nvph)"));
  // Only the held files are left, so a second run has nothing to count.
  EXPECT_EQ(profile_->cleanup_temp_files(), (std::pair<int, std::uint64_t>(0, 0)));

  // A single byte counts as one file but rounds down to 0 megabytes.
  write(temp + R"(\small.tmp)", "x");
  EXPECT_EQ(profile_->cleanup_temp_files(), (std::pair<int, std::uint64_t>(1, 0)));
}

TEST_F(FirstLoginStepsTest, ThemeMouseAndHotKeysLandInTheUsersOwnSettings) {
  EXPECT_EQ(profile_->apply_gaming_theme(), ActionResult(true, "Gaming dark theme applied"));
  EXPECT_EQ(profile_->disable_mouse_acceleration(),
            ActionResult(true, "Mouse acceleration disabled"));
  EXPECT_EQ(profile_->disable_sticky_keys(), ActionResult(true, "Sticky keys shortcuts disabled"));
  using platform::RegValue;
  // Compared as one binary value, so its length and each byte have to match.
  const std::vector<std::uint8_t> black = {0,    0,    0, 0xFF, 0,    0,    0, 0xFF, 0,    0,   0,
                                           0xFF, 0,    0, 0,    0xFF, 0,    0, 0,    0xFF, 0,   0,
                                           0,    0xFF, 0, 0,    0,    0xFF, 0, 0,    0,    0xFF};
  // Windows keeps the mouse, desktop and accessibility settings as text, so a zero is the string
  // "0" there but a number under the theme keys. A value written with the wrong type would not
  // take effect as meant.
  const struct {
    const char* key;
    const char* name;
    RegValue value;
  } expected[] = {
      {R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Themes\Personalize)", "AppsUseLightTheme",
       RegValue::dword(0)},
      {R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Themes\Personalize)", "ColorPrevalence",
       RegValue::dword(1)},
      {R"(SOFTWARE\Microsoft\Windows\DWM)", "AccentColor", RegValue::dword(0)},
      {R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Accent)", "AccentPalette",
       RegValue::binary(black)},
      {R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Accent)", "StartColorMenu",
       RegValue::dword(0xFF000000)},
      {R"(Control Panel\Colors)", "Background", RegValue::sz("0 0 0")},
      {R"(Control Panel\Desktop)", "Wallpaper", RegValue::sz("")},
      {R"(Control Panel\Mouse)", "MouseSpeed", RegValue::sz("0")},
      {R"(Control Panel\Mouse)", "MouseThreshold2", RegValue::sz("0")},
      {R"(Control Panel\Accessibility\StickyKeys)", "Flags", RegValue::sz("506")},
      {R"(Control Panel\Accessibility\Keyboard Response)", "Flags", RegValue::sz("122")},
      {R"(Control Panel\Accessibility\ToggleKeys)", "Flags", RegValue::sz("58")},
  };
  // Read back from the signed-in user's own hive, after all three steps have run.
  for (const auto& e : expected) EXPECT_EQ(user_value(e.key, e.name), e.value) << e.name;
}

TEST_F(FirstLoginStepsTest, LaunchersAreFoundByTheirRowsAndLinkedOnTheOwnDesktop) {
  // Writes to the machine hive directly, which works although SetUp left the user without
  // administrator rights. A failed ASSERT leaves only this lambda.
  const auto hklm = [&](const char* key, const char* name, const std::string& value) {
    ASSERT_EQ(machine_->raw_registry().write(platform::Hive::local_machine, key, name,
                                             platform::RegValue::sz(value)),
              platform::RegStatus::ok);
  };
  // The registry value for this launcher names the program file itself.
  write(R"(D:\Riot\RiotClientServices.exe)", "exe");
  hklm(R"(SOFTWARE\WOW6432Node\Riot Games, Inc\Riot Client)", "RiotClientServices",
       R"(D:\Riot\RiotClientServices.exe)");
  write(R"(E:\Epic\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe)", "exe");
  hklm(R"(SOFTWARE\WOW6432Node\Epic Games\EpicGamesLauncher)", "AppDataPath",
       R"(E:\Epic\EpicGamesLauncher\Data\)");
  // A leftover entry whose folder holds no program, so this launcher must not be reported.
  hklm(R"(SOFTWARE\WOW6432Node\Ubisoft\Launcher)", "InstallDir", R"(F:\Nowhere)");
  // Found in the user's own home folder without any registry entry.
  write(home_ + R"(\AppData\Local\Discord\Update.exe)", "exe");

  const auto found = profile_->detect_gaming_launchers();
  // The order is that of the detection, not the order in which this test set things up. Steam
  // comes with the fresh machine. Discord is started through its updater, hence the arguments.
  const std::vector<DetectedLauncher> expected = {
      {"Steam", R"(C:\Program Files (x86)\Steam\steam.exe)",
       R"(C:\Program Files (x86)\Steam\steam.exe)", ""},
      {"Discord", home_ + R"(\AppData\Local\Discord\Update.exe)",
       home_ + R"(\AppData\Local\Discord\Update.exe)", "--processStart Discord.exe"},
      {"Epic Games Launcher", R"(E:\Epic\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe)",
       R"(E:\Epic\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe)", ""},
      {"Riot Client", R"(D:\Riot\RiotClientServices.exe)", R"(D:\Riot\RiotClientServices.exe)", ""},
  };
  EXPECT_EQ(found, expected);

  // One is on the Public Desktop already: it is neither made again nor named.
  machine_->set_admin(true);
  // An empty shortcut is enough, as only its name on the Public Desktop matters. Rights are raised
  // just for this step, since that desktop is shared by all users.
  ASSERT_TRUE(machine_->shortcuts().save_shortcut(R"(C:\Users\Public\Desktop\Steam.lnk)", {}).ok);
  machine_->set_admin(false);
  EXPECT_EQ(profile_->create_launcher_shortcuts(),
            (std::pair<int, std::vector<std::string>>(
                3, {"Discord", "Epic Games Launcher", "Riot Client"})));
  // The link must carry the updater's arguments, start in the folder of its target and take its
  // icon from the target.
  const auto discord = machine_->shortcuts().read_shortcut(home_ + R"(\Desktop\Discord.lnk)");
  ASSERT_TRUE(discord);
  EXPECT_EQ(discord->arguments, "--processStart Discord.exe");
  EXPECT_EQ(discord->working_directory, home_ + R"(\AppData\Local\Discord)");
  EXPECT_EQ(discord->icon_path, discord->target);
  EXPECT_FALSE(exists(home_ + R"(\Desktop\Steam.lnk)"));
  // The links are on the user's desktop now, so a second run makes none.
  EXPECT_EQ(profile_->create_launcher_shortcuts().first, 0);
}

}  // namespace
}  // namespace utils

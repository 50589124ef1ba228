// The gaming account's scheduled tasks: the program at the account's sign-in, and Windows Update
// stopped while the account plays. None stores a password: the program's task runs with the
// account's own token at its sign-in, the Windows Update tasks as the system account.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/logger.h>

#include "utils/encoding.h"
#include "utils/shadow_profile.h"
#include "utils/task_definition.h"

namespace utils {
namespace {

using platform::TaskResult;
using platform::TaskStatus;
using Kind = TaskTrigger::Kind;

// Describes the scheduled tasks as data, renders them to XML and passes them to the Task Scheduler
// through schedule and unschedule, whose calls run under the time-out of call_with_timeout. The
// public methods tell three outcomes apart: no answer in time, a refusal with its message, and
// success. Order matters in both directions: set-up registers the resume task before the pause
// task, and removal deletes the pause task before the resume task and then sets the service back
// itself. Exceptions end in the returned pair and do not leave these methods.
constexpr const char* kNoAnswer = "Error: the Task Scheduler did not answer in time";
constexpr const char* kUpdateService = "wuauserv";

std::string task_path(std::string_view name) { return "\\" + std::string(name); }

// The account is given by its SID rather than by a name, because Windows translates the names of
// built-in accounts. Both Windows Update tasks get their principal here, so a change of rights
// applies to the two alike.
ScheduledTask system_task(std::string description, std::vector<TaskTrigger> triggers,
                          std::string arguments) {
  return {.description = std::move(description),
          .triggers = std::move(triggers),
          .principal = {.user = std::string(kSystemAccountSid),
                        .logon_type = "ServiceAccount",
                        .run_level = "HighestAvailable"},
          .command = "cmd.exe",
          .arguments = std::move(arguments)};
}

// Windows Update goes back to manual start at the next system start, and also as soon as the
// user who made the gaming account is back: at their sign-in, at the unlock of their session
// and when they switch back to it while the gaming account stays signed in.
ScheduledTask resume_task(const std::optional<std::string>& main_user) {
  // The boot trigger needs no user, so the task has at least one trigger even when main_user is
  // absent.
  std::vector<TaskTrigger> triggers = {{.kind = Kind::boot}};
  if (main_user) {
    triggers.push_back({.kind = Kind::logon, .user = main_user});
    triggers.push_back(
        {.kind = Kind::session_state, .user = main_user, .state_change = "ConsoleConnect"});
    triggers.push_back(
        {.kind = Kind::session_state, .user = main_user, .state_change = "SessionUnlock"});
  }
  // sc reads "start=" and its value as two words, so the space before "demand" has to stay.
  return system_task("Sets Windows Update back to manual start after the gaming account",
                     std::move(triggers), "/c sc config wuauserv start= demand");
}

ScheduledTask pause_task() {
  // A single "&" runs the second command whatever the first returns. net stop fails when the
  // service is already stopped, and with "&&" the service would then not be disabled.
  return system_task("Stops Windows Update while the gaming account plays",
                     {{.kind = Kind::logon, .user = std::string(ShadowProfile::PROFILE_USERNAME)}},
                     "/c net stop wuauserv & sc config wuauserv start= disabled");
}

// Treats not_found as done, so removing a task twice succeeds both times; any other status that is
// not ok counts as a refusal.
bool refused(const TaskResult& result) {
  return !result.ok() && result.status != TaskStatus::not_found;
}

}  // namespace

std::optional<TaskResult> ShadowProfile::schedule(std::string_view name, std::string xml,
                                                  platform::TaskAccount account) {
  platform::TaskScheduler& tasks = windows_.tasks();
  // The path, the XML and the account are held by value because the call may go on after this
  // method has returned. The scheduler is held by reference, so it has to outlive the calls that
  // the destructor still waits for.
  return call_with_timeout<TaskResult>(
      [&tasks, path = task_path(name), xml = std::move(xml), account] {
        return tasks.register_task(path, xml, account);
      });
}

std::optional<TaskResult> ShadowProfile::unschedule(std::string_view name) {
  platform::TaskScheduler& tasks = windows_.tasks();
  return call_with_timeout<TaskResult>(
      [&tasks, path = task_path(name)] { return tasks.delete_task(path); });
}

ActionResult ShadowProfile::setup_auto_start() {
  try {
    const auto app = _get_app_path();
    if (!app) return {false, "Application executable not found"};
    const std::string user(PROFILE_USERNAME);
    const auto registered = schedule(
        AUTO_START_TASK_NAME,
        task_definition_xml({.description = "Starts Torvane when the gaming account signs in",
                             .triggers = {{.kind = Kind::logon, .user = user}},
                             .principal = {.user = user},
                             .command = *app}),
        platform::TaskAccount::user);
    // An absent answer means only that the wait ended. The registration goes on in its thread, so
    // the task may still appear after this failure was reported.
    if (!registered) return {false, "Timeout setting up auto-start"};
    if (!registered->ok()) {
      logger_->warn("Failed to create auto-start task: {}", registered->message);
      return {false, "Could not setup auto-start: " + registered->message};
    }
    logger_->info("Auto-start scheduled task created");
    return {true, "Auto-start configured"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Error: {}", e.what())};
  }
}

ActionResult ShadowProfile::setup_wu_pause_tasks() {
  try {
    const auto main_user = windows_.system().signed_in_user();
    // An unknown user is no reason to stop: resume_task then carries the boot trigger alone.
    if (!main_user) {
      logger_->warn(
          "The signed-in user is unknown: Windows Update is set back only at the next "
          "system start");
    }
    // Never a pause without its resume.
    const auto resume = schedule(WU_RESUME_TASK_NAME, task_definition_xml(resume_task(main_user)),
                                 platform::TaskAccount::system);
    if (!resume) return {false, kNoAnswer};
    // Leaving here keeps the pause task unregistered, since nothing could undo its effect.
    if (!resume->ok()) {
      logger_->error("Could not register {}: {}", WU_RESUME_TASK_NAME, resume->message);
      return {false, "Could not configure Windows Update resume"};
    }
    const auto pause = schedule(WU_PAUSE_TASK_NAME, task_definition_xml(pause_task()),
                                platform::TaskAccount::system);
    if (!pause) return {false, kNoAnswer};
    // The resume task registered above stays in place; on its own it only sets the service to
    // manual start.
    if (!pause->ok()) {
      logger_->error("Could not register {}: {}", WU_PAUSE_TASK_NAME, pause->message);
      return {false, "Could not configure Windows Update pause"};
    }
    logger_->info("Windows Update pause/resume scheduled tasks created");
    return {true, "Windows Update auto-pause configured"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Error: {}", e.what())};
  }
}

// A task that is gone already is no failure; a refused deletion is.
ActionResult ShadowProfile::remove_auto_start() {
  try {
    const auto deleted = unschedule(AUTO_START_TASK_NAME);
    // Checked before the dereference below, as a call past its time-out has no TaskResult to look
    // at.
    if (!deleted) return {false, kNoAnswer};
    if (refused(*deleted)) {
      logger_->warn("Could not remove the auto-start task: {}", deleted->message);
      return {false, "Could not remove auto-start: " + deleted->message};
    }
    // Logged only for a real deletion; a task that was not there gives the same answer without
    // this line.
    if (deleted->ok()) logger_->info("Auto-start scheduled task removed");
    return {true, "Auto-start removed"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Error: {}", e.what())};
  }
}

ActionResult ShadowProfile::remove_wu_pause_tasks() {
  try {
    // Refusals are collected instead of returned, so one task that cannot be deleted keeps neither
    // the other deletion nor the service command from running.
    std::vector<std::string> kept;
    // The pause task goes first: if the loop ends early, what remains is the task that enables the
    // service, not the one that disables it alone.
    for (const auto name : {WU_PAUSE_TASK_NAME, WU_RESUME_TASK_NAME}) {
      const auto deleted = unschedule(name);
      if (!deleted) return {false, kNoAnswer};
      if (refused(*deleted)) {
        logger_->warn("Could not remove the task {}: {}", name, deleted->message);
        kept.push_back(fmt::format("{} ({})", name, deleted->message));
      }
    }
    // Deleting the tasks does not change the service, which an earlier sign-in of the gaming
    // account may have left disabled. The command therefore runs even when both tasks were already
    // gone.
    const auto manual = windows_.processes().run(
        {"sc", "config", kUpdateService, "start=", "demand"}, SUBPROCESS_TIMEOUT);
    if (!manual) return {false, "Error: " + manual.message};
    if (manual.output->exit_code != 0) {
      // The error stream is preferred and the standard output stands in when it is empty, so the
      // log line has a reason whichever stream the tool wrote to.
      const std::string& text =
          manual.output->err.empty() ? manual.output->out : manual.output->err;
      logger_->warn("Could not set Windows Update back to manual start: {}", trim(text));
      return {false, "Windows Update is still disabled"};
    }
    // Reported only after the service is back at manual start. With one refusal the message reads
    // like "Could not remove TorvanePauseWU (reason)"; two are joined by a comma.
    if (!kept.empty()) {
      return {false, fmt::format("Could not remove {}", fmt::join(kept, ", "))};
    }
    logger_->info("Windows Update pause tasks removed and WU restored");
    return {true, "Windows Update restored"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Error: {}", e.what())};
  }
}

}  // namespace utils

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

struct TaskTrigger {
  enum class Kind {
    logon,         // a user signs in
    boot,          // the system starts
    session_state  // a user's session changes state (`state_change`)
  };
  Kind kind = Kind::logon;
  // The user whose sign-in or session it waits for; absent: every user's.
  std::optional<std::string> user;
  std::string_view state_change;  // "ConsoleConnect", "SessionUnlock", ...
};

// Who the task runs as. Neither form stores a password.
struct TaskPrincipal {
  // The account; absent: the user who registers the task.
  std::optional<std::string> user;
  std::string_view logon_type = "InteractiveToken";  // or "ServiceAccount"
  std::string_view run_level = "LeastPrivilege";     // or "HighestAvailable"
};

inline constexpr std::string_view kSystemAccountSid = "S-1-5-18";

struct ScheduledTask {
  std::string description;
  std::vector<TaskTrigger> triggers;
  TaskPrincipal principal;
  std::string command;  // written in double quotes
  std::string arguments;
};

// The Task Scheduler 1.2 definition of `task`, lines ending in CR LF, two blanks per level, with
// the settings every task of the program has: never a second copy, also on battery, without a
// time limit, at priority 7, later when a start was missed.
[[nodiscard]] std::string task_definition_xml(const ScheduledTask& task);

}  // namespace utils

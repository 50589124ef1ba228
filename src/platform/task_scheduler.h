#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TaskStatus {
  ok,
  not_found,      // no task of that path
  access_denied,  // the caller may not do it
  failed,         // any other refusal; `message` says why
};

// The answer of a Task Scheduler call, with the scheduler's own text for a refusal.
struct TaskResult {
  TaskStatus status = TaskStatus::failed;
  std::string message;

  [[nodiscard]] bool ok() const noexcept { return status == TaskStatus::ok; }
};

// Who a task runs as. Neither stores a password.
enum class TaskAccount {
  // The interactive token of the user the definition's principal names, the caller when it
  // names none: the task runs only while that user is signed in.
  user,
  // The system account (S-1-5-18), which the principal must name; only an administrator may
  // register such a task.
  system,
};

enum class TaskState {
  disabled,
  queued,
  ready,
  running,
  unknown,
};

// Scheduled tasks, named by their path in the scheduler's tree ("\AutoGameBoosterService").
class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  // Creates the task, or replaces one of the same path, from its Task Scheduler XML (UTF-8 text;
  // its declaration may name UTF-16, the scheduler's own form), to run as `account`.
  [[nodiscard]] virtual TaskResult register_task(std::string_view path, std::string_view xml,
                                                 TaskAccount account) = 0;
  [[nodiscard]] virtual TaskResult delete_task(std::string_view path) = 0;
  // Starts the task's actions now, as its trigger would.
  [[nodiscard]] virtual TaskResult run_task(std::string_view path) = 0;
  // The state of a registered task; absent when there is no such task or the scheduler cannot
  // be asked.
  [[nodiscard]] virtual std::optional<TaskState> task_state(std::string_view path) = 0;
};

}  // namespace platform

#pragma once

#include <optional>
#include <string_view>

#include "platform/task_scheduler.h"

namespace win32 {

// The Task Scheduler 2.0 API (ITaskService). Definitions are registered from memory, with the
// interactive token of the user they name or as the system account: no password is ever handed
// over.
class TaskScheduler final : public platform::TaskScheduler {
 public:
  [[nodiscard]] platform::TaskResult register_task(std::string_view path, std::string_view xml,
                                                   platform::TaskAccount account) override;
  [[nodiscard]] platform::TaskResult delete_task(std::string_view path) override;
  [[nodiscard]] platform::TaskResult run_task(std::string_view path) override;
  [[nodiscard]] std::optional<platform::TaskState> task_state(std::string_view path) override;
};

}  // namespace win32

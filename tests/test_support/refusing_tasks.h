#pragma once

#include <optional>
#include <string_view>

#include "platform/task_scheduler.h"

namespace test_support {

// A Task Scheduler that refuses to create, delete or run anything and knows no task.
class RefusingTasks final : public platform::TaskScheduler {
 public:
  platform::TaskResult register_task(std::string_view, std::string_view,
                                     platform::TaskAccount) override {
    return {platform::TaskStatus::access_denied, "ERROR: Access is denied."};
  }
  platform::TaskResult delete_task(std::string_view) override {
    return {platform::TaskStatus::access_denied, "ERROR: Access is denied."};
  }
  platform::TaskResult run_task(std::string_view) override {
    return {platform::TaskStatus::not_found, "ERROR: The system cannot find the file specified."};
  }
  std::optional<platform::TaskState> task_state(std::string_view) override { return std::nullopt; }
};

}  // namespace test_support

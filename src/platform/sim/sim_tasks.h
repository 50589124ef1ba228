#pragma once

#include <optional>
#include <string_view>

#include "platform/sim/parts.h"
#include "platform/task_scheduler.h"

namespace sim {

// The Task Scheduler of the simulated PC, asked through its schtasks tool as a script of the
// program would: a definition reaches /Create /XML as a file in the user's temporary folder,
// written whole and removed once the tool has read it.
class SimTasks final : public platform::TaskScheduler {
 public:
  explicit SimTasks(Parts& parts) : parts_(parts) {}

  [[nodiscard]] platform::TaskResult register_task(std::string_view path, std::string_view xml,
                                                   platform::TaskAccount account) override;
  [[nodiscard]] platform::TaskResult delete_task(std::string_view path) override;
  [[nodiscard]] platform::TaskResult run_task(std::string_view path) override;
  [[nodiscard]] std::optional<platform::TaskState> task_state(std::string_view path) override;

 private:
  [[nodiscard]] platform::TaskResult schtasks(std::vector<std::string> args, std::string_view path);

  Parts& parts_;
};

}  // namespace sim

#include "utils/booster/startup_task.h"

#include "utils/task_definition.h"

namespace booster {

std::string startup_task_xml(std::string_view executable, const std::optional<std::string>& user) {
  return utils::task_definition_xml({
      .description = "Auto Game Booster Background Service",
      .triggers = {{.kind = utils::TaskTrigger::Kind::logon, .user = user}},
      .principal = {.user = user},
      .command = std::string(executable),
  });
}

}  // namespace booster

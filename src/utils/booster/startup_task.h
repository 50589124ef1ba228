#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace booster {

inline constexpr std::string_view kStartupTaskName = "AutoGameBoosterService";
inline constexpr std::string_view kStartupTaskPath = "\\AutoGameBoosterService";

// The Task Scheduler definition of the logon task: at `user`'s logon, on that user's desktop,
// with the user's own rights (least privilege), with the settings of every task of the program
// (utils/task_definition.h). It runs `executable` with no argument. Without a user the trigger
// would fire at every user's logon, which only an administrator may register.
[[nodiscard]] std::string startup_task_xml(std::string_view executable,
                                           const std::optional<std::string>& user);

}  // namespace booster

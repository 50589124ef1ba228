#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace booster {

inline constexpr std::string_view kStartupTaskName = "AutoGameBoosterService";
inline constexpr std::string_view kStartupTaskPath = "\\AutoGameBoosterService";

// `text` as the text of an XML element: "&", "<" and ">" escaped.
[[nodiscard]] std::string xml_escape(std::string_view text);

// The Task Scheduler 1.2 definition of the logon task, lines ending in CR LF, two blanks per
// level: at `user`'s logon, on that user's desktop, with the user's own rights (least
// privilege), never a second copy, also on battery, without a time limit, at priority 7, later
// when a start was missed. It runs `executable` with no argument. Without a user the trigger
// would fire at every user's logon, which only an administrator may register.
[[nodiscard]] std::string startup_task_xml(std::string_view executable,
                                           const std::optional<std::string>& user);

}  // namespace booster

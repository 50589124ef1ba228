#pragma once

#include <string>
#include <string_view>

#include "platform/sim/tools/commands.h"

namespace sim {

// The display languages in which the simulated tools print their localised texts; any other
// user interface language gets English.
enum class ToolLanguage { english, spanish, german };

[[nodiscard]] ToolLanguage tool_language(const Session& session);

// UTF-8 text in the console's OEM code page (850 for the Western European languages), as a
// tool writes it into a pipe; characters outside the page become '?'.
[[nodiscard]] std::string to_oem(std::string_view utf8);

}  // namespace sim

#pragma once

#include <string>
#include <vector>

#include "platform/sim/tools/commands.h"

namespace sim {

enum class SchtasksError { not_found, access_denied, invalid_syntax };

// schtasks' error line of that kind in the session's language, in the OEM code page.
[[nodiscard]] std::string schtasks_error(const Session& session, SchtasksError error);

// The verbs that define and start tasks: /Create from an XML file and /Run.
[[nodiscard]] bool is_definition_verb(const std::vector<std::string>& args);
[[nodiscard]] Execution run_definition_verb(const Session& session,
                                            const std::vector<std::string>& args);

}  // namespace sim

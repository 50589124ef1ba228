#pragma once

#include <optional>
#include <string>

#include "platform/windows.h"

namespace booster {

// The background program's executable: beside the running program's own executable, as a
// Windows path of the machine; absent when the running program's path cannot be read.
[[nodiscard]] std::optional<std::string> service_executable(platform::Windows& windows);

// The registration of the background program as a logon task of the signed-in user, and the
// running copy of it in the user's own session. None of them fails outward: each logs and
// answers false.

// Registers the logon task again; true when the Task Scheduler accepted it, else `why` (when
// given) holds the reason.
bool register_startup(platform::Windows& windows, std::string* why = nullptr);
// Deletes the task and the old per-user Run value; false when the task exists and could not
// be deleted.
bool unregister_startup(platform::Windows& windows);
[[nodiscard]] bool is_startup_registered(platform::Windows& windows);
// A process of the user's own session and account runs from the background program's file.
[[nodiscard]] bool is_service_running(platform::Windows& windows);
// Runs the task, or else starts the executable directly, detached and with the desktop
// shell's rights; true when it runs or was started.
bool start_background_service(platform::Windows& windows);
// Ends every running copy in the user's own session; false when one refused to end.
bool stop_background_service(platform::Windows& windows);

}  // namespace booster

#pragma once

#include <string>
#include <string_view>

#include "platform/sim/state/sim_registry.h"

namespace sim {

// A scheduled task is its key under the Task Scheduler's tree, one key per folder of its path;
// the simulator keeps whether it is enabled in the key's value Enabled. A folder has no Id.
inline constexpr std::string_view kTaskTreeKey =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Schedule\TaskCache\Tree)";

// The key of a task path such as "\Microsoft\Windows\Maps\MapsUpdateTask".
[[nodiscard]] std::string task_key(std::string_view task_path);

void add_task(RegistryStore& store, std::string_view task_path, bool enabled);

}  // namespace sim

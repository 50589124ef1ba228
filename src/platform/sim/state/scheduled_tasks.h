#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/state/process_table.h"
#include "platform/sim/state/sandbox_fs.h"
#include "platform/sim/state/sim_registry.h"

namespace sim {

// A scheduled task is its key under the Task Scheduler's tree, one key per folder of its path;
// the simulator keeps whether it is enabled in the key's value Enabled. A folder has no Id.
inline constexpr std::string_view kTaskTreeKey =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Schedule\TaskCache\Tree)";

// The key of a task path such as "\Microsoft\Windows\Maps\MapsUpdateTask".
[[nodiscard]] std::string task_key(std::string_view task_path);

void add_task(RegistryStore& store, std::string_view task_path, bool enabled);

// A task created from XML also has its definition where Windows keeps it: a file named by its
// path under System32\Tasks, in UTF-16 with a byte-order mark. The stock tasks have none.
[[nodiscard]] std::string task_definition_file(std::string_view task_path);
void store_task(RegistryStore& store, SandboxFs& files, std::string_view task_path,
                std::string_view xml, bool enabled);
// The definition as UTF-8 text; absent for a task without one.
[[nodiscard]] std::optional<std::string> stored_task_xml(SandboxFs& files,
                                                         std::string_view task_path);
void remove_task_definition(SandboxFs& files, std::string_view task_path);

// Whether a process runs from the task's command, a copy the task started or another.
[[nodiscard]] bool runs_from(const ProcessTable& processes, std::string_view command);

// The text of a definition file as the scheduler reads it: UTF-16LE or UTF-8, each with or
// without a byte-order mark.
[[nodiscard]] std::string decode_task_file(std::string_view bytes);
// The scheduler's own form of a definition: UTF-16LE with a byte-order mark.
[[nodiscard]] std::string encode_task_file(std::string_view xml);

}  // namespace sim

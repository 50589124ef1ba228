#pragma once

#include <cstdint>
#include <vector>

#include "platform/process_tree.h"

namespace win32 {

// The processes started under `root` now, parents first, from the ToolHelp process list.
[[nodiscard]] std::vector<std::uint32_t> processes_below(std::uint32_t root);
// Ends each process with TerminateProcess; one that has gone or refuses is passed over.
void terminate_each(const std::vector<std::uint32_t>& pids, std::uint32_t exit_code);

// Walks the ToolHelp process list for the processes started under this one, ends each with
// TerminateProcess, then ends this process.
class OwnProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override;
};

}  // namespace win32

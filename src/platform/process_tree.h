#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// One running process as a walk of the process tree sees it.
struct TreeProcess {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  // When it started, in any unit that orders starts; absent when unknown.
  std::optional<std::uint64_t> start_time;
};

// The ids of every process below `root`, parents before their children; `root` is not among
// them. A process that started before its recorded parent is no child of it: the parent's id
// belongs to a newer process that took over the id of one that ended.
[[nodiscard]] std::vector<std::uint32_t> process_descendants(
    std::uint32_t root, const std::vector<TreeProcess>& processes);

// Ending the program's own process tree, as closing the window does.
class OwnProcessTree {
 public:
  virtual ~OwnProcessTree() = default;
  // Ends every process started under this program, then the program itself, at once and
  // without asking. Returns only when the program could not be ended, answering false.
  virtual bool terminate_own_process_tree() = 0;
};

}  // namespace platform

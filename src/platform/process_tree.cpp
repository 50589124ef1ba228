#include "platform/process_tree.h"

#include <map>
#include <set>

namespace platform {

std::vector<std::uint32_t> process_descendants(std::uint32_t root,
                                               const std::vector<TreeProcess>& processes) {
  std::multimap<std::uint32_t, const TreeProcess*> children;
  std::map<std::uint32_t, const TreeProcess*> by_pid;
  for (const TreeProcess& process : processes) {
    by_pid.emplace(process.pid, &process);
    if (process.pid != process.parent_pid) children.emplace(process.parent_pid, &process);
  }
  const auto started_after = [&](const TreeProcess& child, std::uint32_t parent) {
    const auto it = by_pid.find(parent);
    if (it == by_pid.end() || !it->second->start_time || !child.start_time) return true;
    return *child.start_time >= *it->second->start_time;
  };

  std::vector<std::uint32_t> found;
  std::set<std::uint32_t> seen{root};
  std::vector<std::uint32_t> parents{root};
  for (std::size_t next = 0; next < parents.size(); ++next) {
    const std::uint32_t parent = parents[next];
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const TreeProcess& child = *it->second;
      if (!started_after(child, parent) || !seen.insert(child.pid).second) continue;
      found.push_back(child.pid);
      parents.push_back(child.pid);
    }
  }
  return found;
}

}  // namespace platform

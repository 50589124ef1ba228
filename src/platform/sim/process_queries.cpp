// The process list of the simulated PC as the program's user sees it.
#include "platform/sim/sim_processes.h"

namespace sim {
namespace {

constexpr std::uint64_t kTrimmedWorkingSet = 14 * 1024 * 1024;

}  // namespace

std::optional<SimProcess> SimProcesses::queryable(std::uint32_t pid) const {
  auto process = parts_.processes.find(pid);
  if (!process || process->hidden || (process->elevated && !parts_.settings.admin())) {
    return std::nullopt;
  }
  return process;
}

std::optional<std::vector<platform::ProcessEntry>> SimProcesses::list_processes() {
  std::vector<platform::ProcessEntry> entries;
  for (const auto& process : parts_.processes.all()) entries.push_back(entry_of(process));
  return entries;
}

std::optional<std::string> SimProcesses::process_path(std::uint32_t pid) {
  const auto process = queryable(pid);
  if (!process || process->path.empty()) return std::nullopt;
  return process->path;
}

std::optional<std::vector<std::string>> SimProcesses::process_command_line(std::uint32_t pid) {
  const auto process = queryable(pid);
  if (!process) return std::nullopt;
  return process->args;
}

std::optional<std::uint64_t> SimProcesses::process_memory(std::uint32_t pid) {
  const auto process = queryable(pid);
  if (!process) return std::nullopt;
  return process->memory;
}

bool SimProcesses::is_running(std::uint32_t pid) { return parts_.processes.find(pid).has_value(); }

bool SimProcesses::terminate(std::uint32_t pid, std::uint32_t) {
  const auto process = parts_.processes.find(pid);
  if (!process || (process->elevated && !parts_.settings.admin())) return false;
  if (!parts_.processes.end(pid)) return false;
  parts_.timer.end_process(pid);
  return true;
}

std::uint32_t SimProcesses::current_pid() { return kOwnPid; }

bool SimProcesses::trim_own_working_set() {
  parts_.processes.set_memory(kOwnPid, kTrimmedWorkingSet);
  return true;
}

}  // namespace sim

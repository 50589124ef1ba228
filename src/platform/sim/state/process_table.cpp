#include "platform/sim/state/process_table.h"

#include <algorithm>
#include <array>

#include "platform/sim/text.h"

namespace sim {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

bool is_permanent(std::uint32_t pid) {
  return pid == kSystemPid || pid == kExplorerPid || pid == kOwnPid;
}

std::array<SimProcess, 3> permanent_processes() {
  return {{
      {kSystemPid, 0, "System", "", {}, 0, true, true},
      {kExplorerPid,
       0,
       "explorer.exe",
       R"(C:\Windows\explorer.exe)",
       {R"(C:\Windows\Explorer.EXE)"},
       148 * kMiB,
       false,
       false},
      {kOwnPid,
       kExplorerPid,
       "Torvane.exe",
       R"(C:\Program Files\Torvane\Torvane.exe)",
       {R"(C:\Program Files\Torvane\Torvane.exe)"},
       96 * kMiB,
       false,
       false},
  }};
}

}  // namespace

ProcessTable::ProcessTable() {
  for (auto& process : permanent_processes()) processes_.push_back(std::move(process));
}

void ProcessTable::add(SimProcess process) {
  std::lock_guard guard(mutex_);
  const auto same = std::ranges::find(processes_, process.pid, &SimProcess::pid);
  if (same != processes_.end()) {
    *same = std::move(process);
  } else {
    processes_.push_back(std::move(process));
  }
}

std::vector<SimProcess> ProcessTable::all() const {
  std::lock_guard guard(mutex_);
  return processes_;
}

std::optional<SimProcess> ProcessTable::find(std::uint32_t pid) const {
  std::lock_guard guard(mutex_);
  const auto it = std::ranges::find(processes_, pid, &SimProcess::pid);
  if (it == processes_.end()) return std::nullopt;
  return *it;
}

std::vector<SimProcess> ProcessTable::named(std::string_view image) const {
  std::lock_guard guard(mutex_);
  std::vector<SimProcess> found;
  for (const auto& process : processes_) {
    if (iequals(process.name, image)) found.push_back(process);
  }
  return found;
}

bool ProcessTable::end(std::uint32_t pid) {
  std::vector<std::unique_ptr<platform::HeldFile>> released;
  {
    std::lock_guard guard(mutex_);
    const auto it = std::ranges::find(processes_, pid, &SimProcess::pid);
    if (it == processes_.end()) return false;
    processes_.erase(it);
    if (const auto held = held_.find(pid); held != held_.end()) {
      released = std::move(held->second);
      held_.erase(held);
    }
  }
  return true;  // `released` lets go of the files outside the lock
}

void ProcessTable::set_memory(std::uint32_t pid, std::uint64_t bytes) {
  std::lock_guard guard(mutex_);
  const auto it = std::ranges::find(processes_, pid, &SimProcess::pid);
  if (it != processes_.end()) it->memory = bytes;
}

void ProcessTable::hold(std::uint32_t pid, std::unique_ptr<platform::HeldFile> file) {
  if (!file) return;
  std::lock_guard guard(mutex_);
  held_[pid].push_back(std::move(file));
}

std::vector<std::string> ProcessTable::held_paths(std::uint32_t pid) const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> paths;
  if (const auto it = held_.find(pid); it != held_.end()) {
    for (const auto& file : it->second) paths.push_back(file->path());
  }
  return paths;
}

void ProcessTable::replace(std::vector<SimProcess> processes) {
  std::map<std::uint32_t, std::vector<std::unique_ptr<platform::HeldFile>>> released;
  std::lock_guard guard(mutex_);
  std::erase_if(processes_, [](const SimProcess& p) { return !is_permanent(p.pid); });
  for (auto& process : processes) {
    if (!is_permanent(process.pid)) processes_.push_back(std::move(process));
  }
  released.swap(held_);
}

platform::ProcessEntry entry_of(const SimProcess& process) {
  return {process.pid, process.parent_pid, process.name};
}

}  // namespace sim

/*
 * Keeps the list of running processes, the files they hold and a run number for each id, all under
 * one mutex. A start gets the next run number and is copied into the queue of each live watch,
 * which its owner empties with pop at its own pace. Queries return copies, so callers can use
 * results without the lock, though these may be out of date by then. Held files are destroyed
 * after the lock is released.
 */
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

// The last two entries leave out user and session, which gives them the defaults: the signed-in
// user in kUserSession.
std::array<SimProcess, 3> permanent_processes() {
  return {{
      {kSystemPid, 0, "System", "", {}, 0, true, true, std::string(kSystemAccount), 0},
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

// ProcessTable::add calls this while it holds the table's lock, so the order is table first, then
// queue. Code holding a queue's lock must not call into the table.
void StartQueue::push(SimProcess process) {
  std::lock_guard guard(mutex_);
  started_.push_back(std::move(process));
}

std::optional<SimProcess> StartQueue::pop() {
  std::lock_guard guard(mutex_);
  if (started_.empty()) return std::nullopt;
  SimProcess process = std::move(started_.front());
  started_.pop_front();
  return process;
}

ProcessTable::ProcessTable() {
  for (auto& process : permanent_processes()) {
    runs_[process.pid] = ++last_run_;
    processes_.push_back(std::move(process));
  }
}

void ProcessTable::add(SimProcess process) {
  std::lock_guard guard(mutex_);
  const auto same = std::ranges::find(processes_, process.pid, &SimProcess::pid);
  // Same id and path means the process was updated: its run number stays and watches hear nothing.
  // If id 5000 has run 7 and is added with another path, it gets a higher run and counts as a
  // start.
  if (same != processes_.end() && same->path == process.path) {
    *same = std::move(process);
    return;
  }
  runs_[process.pid] = ++last_run_;
  // Queues whose owner has let go are removed in the same pass. The push copies the process, so
  // this has to happen before the moves below.
  std::erase_if(watches_, [&](const std::weak_ptr<StartQueue>& weak) {
    const auto watch = weak.lock();
    if (watch) watch->push(process);
    return !watch;
  });
  // `same` is still valid here, since nothing has changed processes_ since the search.
  if (same != processes_.end()) {
    *same = std::move(process);
  } else {
    processes_.push_back(std::move(process));
  }
}

std::shared_ptr<StartQueue> ProcessTable::watch_starts() {
  auto watch = std::make_shared<StartQueue>();
  std::lock_guard guard(mutex_);
  // The table keeps a weak reference, so dropping the returned pointer is enough to stop watching.
  watches_.push_back(watch);
  return watch;
}

std::optional<std::uint64_t> ProcessTable::run_of(std::uint32_t pid) const {
  std::lock_guard guard(mutex_);
  const auto it = runs_.find(pid);
  if (it == runs_.end()) return std::nullopt;
  return it->second;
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
  // Declared outside the locked block so that the files' destructors, which may take other locks,
  // run after the unlock.
  std::vector<std::unique_ptr<platform::HeldFile>> released;
  {
    std::lock_guard guard(mutex_);
    const auto it = std::ranges::find(processes_, pid, &SimProcess::pid);
    if (it == processes_.end()) return false;
    processes_.erase(it);
    runs_.erase(pid);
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
  // An unknown id is ignored.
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
  // Declared before the guard, so it is destroyed after it: the old files are let go once the
  // mutex is free.
  std::map<std::uint32_t, std::vector<std::unique_ptr<platform::HeldFile>>> released;
  std::lock_guard guard(mutex_);
  std::erase_if(processes_, [](const SimProcess& p) { return !is_permanent(p.pid); });
  // last_run_ is not reset, so an id that comes back below gets a new run number and an earlier
  // run_of result no longer matches. Watches are not told about these processes.
  std::erase_if(runs_, [](const auto& run) { return !is_permanent(run.first); });
  for (auto& process : processes) {
    // The permanent entries were kept above; taking these rows as well would list their ids twice.
    if (is_permanent(process.pid)) continue;
    runs_[process.pid] = ++last_run_;
    processes_.push_back(std::move(process));
  }
  released.swap(held_);
}

platform::ProcessEntry entry_of(const SimProcess& process) {
  return {process.pid, process.parent_pid, process.name};
}

}  // namespace sim

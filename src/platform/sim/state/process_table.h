#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/processes.h"

namespace sim {

// Fixed ids below the first one the machine hands out.
inline constexpr std::uint32_t kSystemPid = 4;
inline constexpr std::uint32_t kExplorerPid = 3172;  // the desktop shell
inline constexpr std::uint32_t kOwnPid = 3836;       // the program that uses the machine
// The logon session of the signed-in user; services run in session 0.
inline constexpr std::uint32_t kUserSession = 1;
inline constexpr std::string_view kSystemAccount = "SYSTEM";

// One running program of the simulated PC.
struct SimProcess {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string name;               // image name as Windows shows it ("Discord.exe")
  std::string path;               // Windows path of the executable
  std::vector<std::string> args;  // its command line, args[0] the program
  std::uint64_t memory = 0;       // working set in bytes
  // Runs as SYSTEM or elevated: a standard user can neither query nor end it.
  bool elevated = false;
  // Refuses every query of its path, command line and memory (a protected process).
  bool hidden = false;
  // The account it runs as, empty for the signed-in user, and its logon session.
  std::string user;
  std::uint32_t session = kUserSession;

  bool operator==(const SimProcess&) const = default;
};

// The started processes a watch has not taken yet, as they were when they started.
class StartQueue {
 public:
  void push(SimProcess process);
  [[nodiscard]] std::optional<SimProcess> pop();

 private:
  std::mutex mutex_;  // guards started_
  std::deque<SimProcess> started_;
};

// The process table. The system, the desktop shell and the program's own process are always
// there. A process may hold files open; they are released when it ends.
class ProcessTable {
 public:
  ProcessTable();

  // Adds the process, replacing one with the same id. A replacement with the same executable
  // path is the same process changed; any other addition is a start, which every watch sees
  // and which gives the id a new run.
  void add(SimProcess process);
  // The starts of processes added from now on.
  [[nodiscard]] std::shared_ptr<StartQueue> watch_starts();
  // Tells one run of a process from a later process that took over its id; absent when the id
  // is not running.
  [[nodiscard]] std::optional<std::uint64_t> run_of(std::uint32_t pid) const;
  [[nodiscard]] std::vector<SimProcess> all() const;
  [[nodiscard]] std::optional<SimProcess> find(std::uint32_t pid) const;
  [[nodiscard]] std::vector<SimProcess> named(std::string_view image) const;
  // Ends the process; false when it does not run.
  bool end(std::uint32_t pid);
  void set_memory(std::uint32_t pid, std::uint64_t bytes);
  void hold(std::uint32_t pid, std::unique_ptr<platform::HeldFile> file);
  [[nodiscard]] std::vector<std::string> held_paths(std::uint32_t pid) const;
  // Replaces every process but the three that are always there.
  void replace(std::vector<SimProcess> processes);

 private:
  mutable std::mutex mutex_;  // guards the members below
  std::vector<SimProcess> processes_;
  std::map<std::uint32_t, std::uint64_t> runs_;
  std::uint64_t last_run_ = 0;
  std::vector<std::weak_ptr<StartQueue>> watches_;
  std::map<std::uint32_t, std::vector<std::unique_ptr<platform::HeldFile>>> held_;
};

[[nodiscard]] platform::ProcessEntry entry_of(const SimProcess& process);

}  // namespace sim

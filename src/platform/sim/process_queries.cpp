// The process list of the simulated PC as the program's user sees it.
#include "platform/sim/sim_processes.h"

#include "platform/sim/text.h"

namespace sim {
namespace {

constexpr std::uint64_t kTrimmedWorkingSet = 14 * 1024 * 1024;
// The exit code a process held by id shows once it has gone; the simulator keeps no codes.
constexpr std::uint32_t kEndedExitCode = 0;

// One run of a process, held by its id: a later process under the same id is another run.
class HeldProcess final : public platform::ChildProcess {
 public:
  HeldProcess(Parts& parts, std::uint32_t pid, std::uint64_t run)
      : parts_(parts), pid_(pid), run_(run) {}

  [[nodiscard]] std::uint32_t pid() const override { return pid_; }

  [[nodiscard]] std::optional<std::uint32_t> poll() override {
    if (running()) return std::nullopt;
    return kEndedExitCode;
  }

  [[nodiscard]] platform::WaitResult wait(std::chrono::milliseconds timeout) override {
    if (running()) parts_.time->sleeper->sleep_for(timeout);
    return running() ? platform::WaitResult::timed_out : platform::WaitResult::exited;
  }

  bool terminate(std::uint32_t) override { return running() && parts_.processes.end(pid_); }
  // A held process is not this program's child: its tree is its own.
  bool terminate_tree(std::uint32_t exit_code) override {
    (void)terminate(exit_code);
    return !running();
  }

 private:
  [[nodiscard]] bool running() const { return parts_.processes.run_of(pid_) == run_; }

  Parts& parts_;
  const std::uint32_t pid_;
  const std::uint64_t run_;
};

class StartWatch final : public platform::ProcessStartWatch {
 public:
  StartWatch(Parts& parts, std::shared_ptr<StartQueue> queue)
      : parts_(parts), queue_(std::move(queue)) {}

  [[nodiscard]] Next next(std::chrono::milliseconds timeout) override {
    auto started = queue_->pop();
    if (!started) {
      parts_.time->sleeper->sleep_for(timeout);
      started = queue_->pop();
    }
    if (!started) return {};
    Next next{Status::started, {started->pid, started->name, std::nullopt}, {}};
    // WMI leaves out the path of a process the watcher may not query.
    if (!started->hidden && (!started->elevated || parts_.settings.admin()) &&
        !started->path.empty()) {
      next.process.path = started->path;
    }
    return next;
  }

 private:
  Parts& parts_;
  std::shared_ptr<StartQueue> queue_;
};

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
  const auto process = parts_.processes.find(pid);
  if (!process || process->hidden || process->path.empty()) return std::nullopt;
  // The image name needs only limited query rights, which the user also holds on their own
  // elevated programs, not on those of another account.
  if (process->elevated && !process->user.empty() && !parts_.settings.admin()) return std::nullopt;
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

bool SimProcesses::is_own_process(std::uint32_t pid) {
  const auto process = parts_.processes.find(pid);
  if (!process || process->session != kUserSession) return false;
  return process->user.empty() ||
         iequals(process->user, parts_.environment().get("USERNAME").value_or(""));
}

std::unique_ptr<platform::ChildProcess> SimProcesses::open_process(std::uint32_t pid) {
  const auto process = parts_.processes.find(pid);
  const auto run = parts_.processes.run_of(pid);
  if (!process || process->hidden || !run) return nullptr;
  return std::make_unique<HeldProcess>(parts_, pid, *run);
}

platform::WatchOutcome SimProcesses::watch_process_starts() {
  if (!parts_.settings.process_events()) {
    return {nullptr, "ExecNotificationQuery: 0x80041001 Generic failure"};
  }
  return {std::make_unique<StartWatch>(parts_, parts_.processes.watch_starts()), {}};
}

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

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CommandOutput {
  int exit_code = 0;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
};

enum class RunError {
  none,
  timed_out,     // the child was ended when the time-out expired
  not_found,     // the program does not exist
  start_failed,  // it exists but could not be started
};

// The answer of a captured run: output present, or the reason there is none.
struct RunOutcome {
  std::optional<CommandOutput> output;
  RunError error = RunError::none;
  std::string message;  // operating-system text for the error

  [[nodiscard]] explicit operator bool() const noexcept { return output.has_value(); }
};

// One entry of the process list.
struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string name;  // the image name as Windows gives it ("chrome.exe")

  bool operator==(const ProcessEntry&) const = default;
};

enum class WaitResult {
  exited,
  timed_out,
  failed,
};

// A process the caller holds: a child it started or a process it opened by id. Ending the
// owner closes the handle, not the process.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  [[nodiscard]] virtual std::uint32_t pid() const = 0;
  // Exit code once the child has ended; absent while it runs.
  [[nodiscard]] virtual std::optional<std::uint32_t> poll() = 0;
  [[nodiscard]] virtual WaitResult wait(std::chrono::milliseconds timeout) = 0;
  virtual bool terminate(std::uint32_t exit_code) = 0;
  // Ends the child and every process started under it; true when the child has ended.
  virtual bool terminate_tree(std::uint32_t exit_code) = 0;
};

// One new process, as a watch of process starts reports it.
struct ProcessStart {
  std::uint32_t pid = 0;
  std::string name;                 // image name
  std::optional<std::string> path;  // absent when the event did not carry it
};

// A subscription to the starts of new processes (WMI creation events on Windows).
class ProcessStartWatch {
 public:
  enum class Status {
    started,    // `process` holds the new process
    timed_out,  // nothing started within the wait
    failed,     // `error` says why; the subscription may still deliver later
  };
  struct Next {
    Status status = Status::timed_out;
    ProcessStart process;
    std::string error;
  };

  virtual ~ProcessStartWatch() = default;
  // Waits at most `timeout` for the next start. A watch is used on the thread that made it.
  [[nodiscard]] virtual Next next(std::chrono::milliseconds timeout) = 0;
};

// A watch, or the reason there is none.
struct WatchOutcome {
  std::unique_ptr<ProcessStartWatch> watch;
  std::string error;
};

// args[0] is the program: a bare system-tool name ("sc", "powershell") is started from
// %SystemRoot%\System32 by the Windows backend, never looked up on PATH.
class Processes {
 public:
  virtual ~Processes() = default;

  // Runs hidden (no console window), captures both streams and waits at most `timeout`.
  [[nodiscard]] virtual RunOutcome run(const std::vector<std::string>& args,
                                       std::chrono::milliseconds timeout) = 0;
  // Starts hidden without capture; the caller polls or waits.
  [[nodiscard]] virtual std::unique_ptr<ChildProcess> start(
      const std::vector<std::string>& args) = 0;
  // Starts outside the program's process tree, so the child outlives the program.
  [[nodiscard]] virtual bool start_detached(const std::vector<std::string>& args) = 0;

  // The running processes; absent when the list cannot be read. The queries by id answer
  // absent when the process has gone or refuses the query.
  [[nodiscard]] virtual std::optional<std::vector<ProcessEntry>> list_processes() = 0;
  [[nodiscard]] virtual std::optional<std::string> process_path(std::uint32_t pid) = 0;
  // The command line split into arguments as the C runtime splits it.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> process_command_line(
      std::uint32_t pid) = 0;
  // The working set (resident memory) in bytes.
  [[nodiscard]] virtual std::optional<std::uint64_t> process_memory(std::uint32_t pid) = 0;
  [[nodiscard]] virtual bool is_running(std::uint32_t pid) = 0;
  // Whether the process runs in this program's session under this program's account; false
  // when that cannot be told (the process has gone or refuses the query).
  [[nodiscard]] virtual bool is_own_process(std::uint32_t pid) = 0;
  // Holds a running process (SYNCHRONIZE), so that its end is seen even after Windows has given
  // its id to another process; absent when it cannot be opened.
  [[nodiscard]] virtual std::unique_ptr<ChildProcess> open_process(std::uint32_t pid) = 0;
  // Subscribes the calling thread to process starts.
  [[nodiscard]] virtual WatchOutcome watch_process_starts() = 0;
  virtual bool terminate(std::uint32_t pid, std::uint32_t exit_code) = 0;
  [[nodiscard]] virtual std::uint32_t current_pid() = 0;
  // Asks Windows to empty this process's working set; false when that could not be asked.
  virtual bool trim_own_working_set() = 0;
};

}  // namespace platform

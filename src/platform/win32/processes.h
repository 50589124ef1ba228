#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace win32 {

// Child processes through CreateProcessW. Programs are resolved as by resolve_program; the
// command line is quoted as by quote_command_line; only the handles a child needs are
// inherited.
class Processes final : public platform::Processes {
 public:
  // A child that leaves descendants holding its output open ends the run shortly after its own
  // exit, with what was gathered by then.
  [[nodiscard]] platform::RunOutcome run(const std::vector<std::string>& args,
                                         std::chrono::milliseconds timeout) override;
  [[nodiscard]] std::unique_ptr<platform::ChildProcess> start(
      const std::vector<std::string>& args) override;
  // A child of the desktop shell when there is one, so ending this program's process tree
  // leaves it running; otherwise a detached child that breaks away from a job where allowed.
  [[nodiscard]] bool start_detached(const std::vector<std::string>& args) override;

  // ToolHelp for the list; the queries open the process with limited query rights.
  [[nodiscard]] std::optional<std::vector<platform::ProcessEntry>> list_processes() override;
  [[nodiscard]] std::optional<std::string> process_path(std::uint32_t pid) override;
  [[nodiscard]] std::optional<std::vector<std::string>> process_command_line(
      std::uint32_t pid) override;
  [[nodiscard]] std::optional<std::uint64_t> process_memory(std::uint32_t pid) override;
  [[nodiscard]] bool is_running(std::uint32_t pid) override;
  // The same logon session (ProcessIdToSessionId) and the same user SID in the process's token.
  [[nodiscard]] bool is_own_process(std::uint32_t pid) override;
  [[nodiscard]] std::unique_ptr<platform::ChildProcess> open_process(std::uint32_t pid) override;
  // WMI creation events of Win32_Process.
  [[nodiscard]] platform::WatchOutcome watch_process_starts() override;
  bool terminate(std::uint32_t pid, std::uint32_t exit_code) override;
  [[nodiscard]] std::uint32_t current_pid() override;
  bool trim_own_working_set() override;
};

// The process of the desktop shell's window; absent when there is no shell.
[[nodiscard]] std::optional<std::uint32_t> shell_process_id();
// Starts `args` as a child of the process `parent_pid`, without a console window and with no
// handle of this process; the child's id, absent when the parent cannot adopt it.
[[nodiscard]] std::optional<std::uint32_t> start_as_child_of(const std::vector<std::string>& args,
                                                             std::uint32_t parent_pid);

}  // namespace win32

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/elevation.h"
#include "platform/processes.h"
#include "platform/sim/parts.h"

namespace sim {

// A started program. Its effects happened when it started; it "runs" until its simulated
// duration has passed on the machine's clock.
class SimChild final : public platform::ChildProcess {
 public:
  SimChild(std::uint32_t pid, std::uint32_t exit_code, std::chrono::steady_clock::time_point end,
           std::shared_ptr<TimeBase> time);

  [[nodiscard]] std::uint32_t pid() const override { return pid_; }
  [[nodiscard]] std::optional<std::uint32_t> poll() override;
  [[nodiscard]] platform::WaitResult wait(std::chrono::milliseconds timeout) override;
  bool terminate(std::uint32_t exit_code) override;
  // A simulated tool starts nothing of its own: ending it ends its tree.
  bool terminate_tree(std::uint32_t exit_code) override;

 private:
  const std::uint32_t pid_;
  std::shared_ptr<TimeBase> time_;
  mutable std::mutex mutex_;  // guards exit_code_ and end_
  std::uint32_t exit_code_;
  std::chrono::steady_clock::time_point end_;
};

// Programs started by the signed-in user, with the user's rights (administrator or not).
class SimProcesses final : public platform::Processes {
 public:
  explicit SimProcesses(Parts& parts) : parts_(parts) {}

  [[nodiscard]] platform::RunOutcome run(const std::vector<std::string>& args,
                                         std::chrono::milliseconds timeout) override;
  [[nodiscard]] std::unique_ptr<platform::ChildProcess> start(
      const std::vector<std::string>& args) override;
  // A tool, or an installed program started as a child of the desktop shell.
  [[nodiscard]] bool start_detached(const std::vector<std::string>& args) override;

  // A standard user may not query or end an elevated process.
  [[nodiscard]] std::optional<std::vector<platform::ProcessEntry>> list_processes() override;
  [[nodiscard]] std::optional<std::string> process_path(std::uint32_t pid) override;
  [[nodiscard]] std::optional<std::vector<std::string>> process_command_line(
      std::uint32_t pid) override;
  [[nodiscard]] std::optional<std::uint64_t> process_memory(std::uint32_t pid) override;
  [[nodiscard]] bool is_running(std::uint32_t pid) override;
  // The signed-in user's processes are those of their account in session 1.
  [[nodiscard]] bool is_own_process(std::uint32_t pid) override;
  [[nodiscard]] std::unique_ptr<platform::ChildProcess> open_process(std::uint32_t pid) override;
  // The starts the process table sees from now on; the wait passes on the machine's clock.
  [[nodiscard]] platform::WatchOutcome watch_process_starts() override;
  bool terminate(std::uint32_t pid, std::uint32_t exit_code) override;
  [[nodiscard]] std::uint32_t current_pid() override;
  bool trim_own_working_set() override;

 private:
  // The process when the program's user may query it.
  [[nodiscard]] std::optional<SimProcess> queryable(std::uint32_t pid) const;

  Parts& parts_;
};

// The administrator test and the run-as start, which shows the elevation prompt unless the
// user already runs as administrator. The call blocks while the prompt is open.
class SimElevation final : public platform::Elevation {
 public:
  explicit SimElevation(Parts& parts) : parts_(parts) {}

  [[nodiscard]] bool is_user_an_admin() override { return parts_.settings.admin(); }
  [[nodiscard]] platform::ElevatedLaunch shell_execute_runas(
      const std::string& file, const std::string& parameters) override;

 private:
  Parts& parts_;
};

}  // namespace sim

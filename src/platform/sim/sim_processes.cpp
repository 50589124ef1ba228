#include "platform/sim/sim_processes.h"

#include "platform/sim/tools/commands.h"
#include "platform/sim/tools/programs.h"

namespace sim {
namespace {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorCancelled = 1223;

std::unique_ptr<SimChild> child_of(Parts& parts, const Execution& execution) {
  const auto end =
      parts.time->clock->now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(execution.duration);
  return std::make_unique<SimChild>(
      parts.new_pid(), static_cast<std::uint32_t>(execution.output.exit_code), end, parts.time);
}

}  // namespace

SimChild::SimChild(std::uint32_t pid, std::uint32_t exit_code,
                   std::chrono::steady_clock::time_point end, std::shared_ptr<TimeBase> time)
    : pid_(pid), time_(std::move(time)), exit_code_(exit_code), end_(end) {}

std::optional<std::uint32_t> SimChild::poll() {
  const auto now = time_->clock->now();
  std::lock_guard guard(mutex_);
  if (now < end_) return std::nullopt;
  return exit_code_;
}

platform::WaitResult SimChild::wait(std::chrono::milliseconds timeout) {
  std::chrono::nanoseconds remaining;
  {
    std::lock_guard guard(mutex_);
    remaining = end_ - time_->clock->now();
  }
  if (remaining <= remaining.zero()) return platform::WaitResult::exited;
  if (remaining > timeout) {
    time_->sleeper->sleep_for(timeout);
    return platform::WaitResult::timed_out;
  }
  time_->sleeper->sleep_for(remaining);
  return platform::WaitResult::exited;
}

bool SimChild::terminate(std::uint32_t exit_code) {
  const auto now = time_->clock->now();
  std::lock_guard guard(mutex_);
  if (now >= end_) return false;
  end_ = now;
  exit_code_ = exit_code;
  return true;
}

bool SimChild::terminate_tree(std::uint32_t exit_code) {
  (void)terminate(exit_code);
  return poll().has_value();
}

platform::RunOutcome SimProcesses::run(const std::vector<std::string>& args,
                                       std::chrono::milliseconds timeout) {
  const Session session{parts_, parts_.settings.admin()};
  const auto execution = execute(session, invocation_from_args(args));
  if (!execution) {
    return {std::nullopt, platform::RunError::not_found,
            "The system cannot find the file specified."};
  }
  if (execution->duration > timeout) {
    parts_.time->sleeper->sleep_for(timeout);
    return {std::nullopt, platform::RunError::timed_out, "The wait operation timed out."};
  }
  if (execution->duration.count() > 0) parts_.time->sleeper->sleep_for(execution->duration);
  return {execution->output, platform::RunError::none, {}};
}

std::unique_ptr<platform::ChildProcess> SimProcesses::start(const std::vector<std::string>& args) {
  const Session session{parts_, parts_.settings.admin()};
  const auto execution = execute(session, invocation_from_args(args));
  if (!execution) return nullptr;
  return child_of(parts_, *execution);
}

bool SimProcesses::start_detached(const std::vector<std::string>& args) {
  const Session session{parts_, parts_.settings.admin()};
  if (execute(session, invocation_from_args(args))) return true;
  return launch_program(parts_, args, kExplorerPid, session.admin);
}

platform::ElevatedLaunch SimElevation::shell_execute_runas(const std::string& file,
                                                           const std::string& parameters) {
  if (!is_known_program(file)) return {nullptr, kErrorFileNotFound};
  if (!parts_.settings.admin()) {
    const Prompt prompt = parts_.settings.show_prompt();
    if (prompt.delay.count() > 0) parts_.time->sleeper->sleep_for(prompt.delay);
    if (prompt.answer == PromptAnswer::decline) return {nullptr, kErrorCancelled};
  }
  const Session elevated{parts_, true};
  const auto execution = execute(elevated, invocation_from_tail(file, parameters));
  return {child_of(parts_, *execution), 0};
}

}  // namespace sim

/*
 * Makes a System Restore point through PowerShell, either directly with administrator rights,
 * through one elevated PowerShell, or as the leading step of the elevated batch. Both public
 * routes pass through begin first, which clears the skip reason, checks for System Restore and
 * hands back the quoted description that the scripts need. The process exit code then decides the
 * outcome: 0 is success, kNotCreatedExit means Windows made no point, and other failures are
 * logged. The skip reason is process-wide state behind a mutex, so it describes the latest attempt
 * from whichever RestorePoints object made it.
 */
#include "optimizers/restore_point.h"

#include <mutex>

#include <fmt/format.h>

#include "optimizers/system_access.h"
#include "utils/encoding.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

std::optional<std::string> _last_skip_reason;
std::mutex _reason_lock;  // guards _last_skip_reason

void set_skip_reason(std::optional<std::string> reason) {
  std::lock_guard guard(_reason_lock);
  _last_skip_reason = std::move(reason);
}

// Windows creates at most one point per 24 hours and Checkpoint-Computer then only warns;
// the scripts turn any warning into exit code 3, so a point that was not made is not taken
// for one that was.
constexpr int kNotCreatedExit = 3;
// Enabling protection and making the checkpoint are separate processes on the administrator path,
// so each has its own limit; the elevated script does both within kCheckpointTimeout.
constexpr std::chrono::seconds kProtectionTimeout{30};
constexpr std::chrono::seconds kCheckpointTimeout{120};

// PowerShell reads two single quotes inside a single-quoted string as one literal quote, so Bob's
// PC becomes Bob''s PC and cannot end the string early. Apply it once only: a second pass would
// double the quotes again.
std::string double_single_quotes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out;
}

// Takes a description that begin has already quoted. The doubled braces are fmt escapes for the
// literal braces of the PowerShell block. Write-Error sends the warning text to stderr, where
// create_as_admin picks it up for its log line.
std::string checkpoint_script(const std::string& description) {
  return fmt::format(
      "Checkpoint-Computer -Description '{}' -RestorePointType MODIFY_SETTINGS -ErrorAction Stop "
      "-WarningVariable trvWarn; if ($trvWarn) {{ Write-Error ($trvWarn -join ' '); exit {} }}",
      description, kNotCreatedExit);
}

// Enables System Protection on C: and makes the point; exit code 3 when Windows made none.
std::string elevated_script(const std::string& description) {
  // A failure to enable protection is ignored here, so the checkpoint is tried anyway and its own
  // result decides the exit code. The warning text is not written out, because the callers of this
  // script look at its exit code or the step state, not at its output.
  return fmt::format(
      "Enable-ComputerRestore -Drive 'C:\\' -ErrorAction SilentlyContinue; Checkpoint-Computer "
      "-Description '{}' -RestorePointType MODIFY_SETTINGS -ErrorAction Stop -WarningVariable "
      "trvWarn; if ($trvWarn) {{ exit {} }}",
      description, kNotCreatedExit);
}

// The script sits inside double quotes on this command line, which is why elevated_script uses
// single quotes throughout.
std::string elevated_parameters(const std::string& description) {
  return fmt::format("-NoProfile -NonInteractive -WindowStyle Hidden -Command \"{}\"",
                     elevated_script(description));
}

// Only stderr is used; an empty or blank stderr gives the fixed text, so the log line always has a
// reason.
std::string error_text(const platform::CommandOutput& output) {
  const auto err = utils::trim(output.err);
  return err.empty() ? "Unknown error" : std::string(err);
}

}  // namespace

// Returns a copy made under the lock, so a later attempt cannot change what the caller holds.
std::optional<std::string> RestorePoints::last_skip_reason() {
  std::lock_guard guard(_reason_lock);
  return _last_skip_reason;
}

std::optional<std::string> RestorePoints::begin(const std::string& description) {
  // Cleared before the availability check, so a reason from an earlier call cannot be read as this
  // call's.
  set_skip_reason(std::nullopt);
  if (!_is_system_restore_available()) {
    logger()->warn("System Restore not available (core DLLs missing) - skipping restore point");
    return std::nullopt;
  }
  return double_single_quotes(description);
}

bool RestorePoints::create_restore_point(const std::string& description) {
  const auto quoted = begin(description);
  if (!quoted) return false;
  logger()->info("Creating restore point: {}", *quoted);
  // The quoted text is what goes on to both paths; neither quotes it again.
  return windows_.elevation().is_user_an_admin() ? create_as_admin(*quoted)
                                                 : create_elevated(*quoted);
}

std::shared_ptr<const std::atomic<StepState>> RestorePoints::queue_with_elevated_batch(
    const std::string& description) {
  const auto quoted = begin(description);
  if (!quoted) return nullptr;
  logger()->info("Restore point queued to lead the elevated batch: {}", *quoted);
  // The script is passed encoded, so its quotes and semicolons need no further escaping when the
  // batch runs this line.
  LeadingStep step{
      .cmd =
          "powershell -NoProfile -NonInteractive -ExecutionPolicy Bypass "
          "-EncodedCommand " +
          encode_powershell(elevated_script(*quoted)),
      .allowance = std::chrono::duration_cast<std::chrono::seconds>(kCheckpointTimeout)};
  // The state is taken before the step is moved into the queue, since step must not be relied on
  // afterwards. It is shared with the queued step, which is how the caller sees the later result.
  auto state = step.state;
  SystemAccess::_queue_elevated_leading(std::move(step));
  return state;
}

bool RestorePoints::create_as_admin(const std::string& description) {
  // A failure here is only a warning: the checkpoint is still attempted, and its exit code settles
  // the result.
  if (!_ensure_system_protection_enabled()) {
    logger()->warn("System Protection could not be enabled - restore point will likely fail");
  }
  const auto outcome = windows_.processes().run(
      {"powershell", "-NoProfile", "-NonInteractive", "-Command", checkpoint_script(description)},
      kCheckpointTimeout);
  // An empty outcome means PowerShell gave no exit code, through a timeout or a failed run. The
  // skip reason stays absent in both cases.
  if (!outcome) {
    if (outcome.error == platform::RunError::timed_out) {
      logger()->warn("Restore point creation timed out (120s)");
    } else {
      logger()->warn("Error creating restore point: {}", outcome.message);
    }
    return false;
  }
  if (outcome.output->exit_code == 0) {
    logger()->info("Restore point created successfully");
    return true;
  }
  // Only exit code 3 sets a reason on this path; another non-zero code leaves it absent.
  if (outcome.output->exit_code == kNotCreatedExit) set_skip_reason("throttled");
  logger()->warn("Failed to create restore point: {}", error_text(*outcome.output));
  return false;
}

bool RestorePoints::create_elevated(const std::string& description) {
  logger()->info("Not running as admin - requesting elevation via UAC");
  const auto code =
      elevated_exit_code("powershell.exe", elevated_parameters(description), kCheckpointTimeout);
  // An absent code compares unequal to any number, so a refused prompt or a timeout passes both
  // comparisons and ends at no_admin, as does any exit code other than 0 and 3.
  if (code == 0u) {
    logger()->info("Restore point created successfully (elevated)");
    return true;
  }
  if (code == static_cast<std::uint32_t>(kNotCreatedExit)) {
    set_skip_reason("throttled");
    logger()->warn("Restore point not created: one was already made within 24 hours");
    return false;
  }
  set_skip_reason("no_admin");
  logger()->warn("Restore point failed (elevation denied or command error)");
  return false;
}

std::optional<std::uint32_t> RestorePoints::elevated_exit_code(const std::string& executable,
                                                               const std::string& params,
                                                               std::chrono::milliseconds timeout) {
  auto launch = windows_.elevation().shell_execute_runas(executable, params);
  if (!launch.process) {
    logger()->warn("ShellExecuteExW failed (error {})", launch.last_error);
    return std::nullopt;
  }
  // The exit code is read only after the wait reports an exit. A program still running at the
  // timeout gives an absent value, the same answer as one that never started.
  if (const auto wait = launch.process->wait(timeout); wait != platform::WaitResult::exited) {
    logger()->warn("Elevated process wait failed/timed out (result={})",
                   wait == platform::WaitResult::timed_out ? "258" : "4294967295");
    return std::nullopt;
  }
  return launch.process->poll();
}

// Both DLLs must exist as files; one missing is enough to report System Restore as unavailable.
// Without a SystemRoot variable the usual C:\Windows is assumed.
bool RestorePoints::_is_system_restore_available() {
  const std::string root =
      windows_.system().environment("SystemRoot").value_or(std::string("C:\\Windows"));
  auto& files = windows_.files();
  return files.is_file(root + "\\System32\\srcore.dll") &&
         files.is_file(root + "\\System32\\srwmi.dll");
}

// Repeats the DLL check because it can be called on its own, without begin. Drive C: is the one it
// enables.
bool RestorePoints::_ensure_system_protection_enabled() {
  if (!_is_system_restore_available()) {
    logger()->warn(
        "System Restore core DLLs not found (srcore.dll / srwmi.dll) - System Restore is not "
        "available on this Windows installation");
    return false;
  }
  const auto outcome =
      windows_.processes().run({"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                R"(Enable-ComputerRestore -Drive "C:\" -ErrorAction Stop)"},
                               kProtectionTimeout);
  if (!outcome) {
    logger()->warn("Error enabling System Protection: {}", outcome.message);
    return false;
  }
  if (outcome.output->exit_code == 0) {
    logger()->info("System Protection enabled on C:");
    return true;
  }
  logger()->warn("Could not enable System Protection: {}", error_text(*outcome.output));
  return false;
}

bool RestorePoints::_run_elevated_wait(const std::string& executable, const std::string& params,
                                       std::chrono::milliseconds timeout) {
  // An absent exit code is not equal to 0, so a failed launch or a timeout answers false.
  return elevated_exit_code(executable, params, timeout) == 0u;
}

}  // namespace optimizers

#include "platform/sim/powershell/powershell_cmdlets.h"

#include <vector>

#include "platform/sim/text.h"

namespace sim {
namespace {

using platform::Hive;

constexpr std::string_view kSystemRestoreKey =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore)";
constexpr std::chrono::minutes kDefaultCreationFrequency{1440};

constexpr std::string_view kTooRecent =
    "A new system restore point cannot be created because one has already been created "
    "within the past 1440 minutes. The frequency of restore point creation can be changed by "
    "creating the DWORD value 'SystemRestorePointCreationFrequency' under the registry key "
    "'HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore'. The value of this "
    "registry key indicates the necessary time interval (in minutes) between two restore point "
    "creation. The default value is 1440 minutes (24 hours).";

// Text of a single-quoted PowerShell string, its doubled quotes undone.
std::string single_quoted(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return out;
}

ErrorAction error_action(const std::ssub_match& word) {
  if (word.str() == "Stop") return ErrorAction::stop;
  if (word.str() == "SilentlyContinue") return ErrorAction::silently_continue;
  return ErrorAction::proceed;
}

// Group Policy can turn System Restore off; neither cmdlet works then.
constexpr std::string_view kSystemRestorePolicyKey =
    R"(SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore)";
constexpr std::string_view kDisabledByPolicy =
    "This command cannot be run due to the error: System Restore is turned off by Group Policy.";

bool disabled_by_policy(const Session& session) {
  const auto value =
      session.parts.store.read(Hive::local_machine, kSystemRestorePolicyKey, "DisableSR");
  return value.ok() && value.value.as<std::uint32_t>() == 1u;
}

bool system_restore_available(const Session& session) {
  for (const auto path : stock_system_files()) {
    if (!session.parts.files.is_file(path)) return false;
  }
  return true;
}

std::chrono::minutes creation_frequency(const Session& session) {
  const auto value = session.parts.store.read(Hive::local_machine, kSystemRestoreKey,
                                              "SystemRestorePointCreationFrequency");
  if (const auto minutes = value.value.as<std::uint32_t>(); value.ok() && minutes) {
    return std::chrono::minutes(*minutes);
  }
  return kDefaultCreationFrequency;
}

CmdletResult start_elevated_cmd(const Session& session, const std::smatch& match) {
  CmdletResult result;
  if (!session.admin) {
    const Prompt prompt = session.parts.settings.show_prompt();
    result.duration += prompt.delay;
    if (prompt.answer == PromptAnswer::decline) {
      result.error =
          "This command cannot be run due to the error: The operation was canceled by the user.";
      return result;
    }
  }
  const Session elevated{session.parts, true};
  const auto execution =
      execute(elevated, invocation_from_tail("cmd.exe", single_quoted(match[1].str())));
  if (execution) result.duration += execution->duration;
  return result;
}

CmdletResult enable_computer_restore(const Session& session, const std::smatch& match) {
  CmdletResult result;
  result.action = error_action(match[1]);
  if (!session.admin) {
    result.error = "Access is denied. (Exception from HRESULT: 0x80070005 (E_ACCESSDENIED))";
  } else if (!system_restore_available(session)) {
    result.error = "System Restore is not available on this computer.";
  } else if (disabled_by_policy(session)) {
    result.error = std::string(kDisabledByPolicy);
  } else {
    session.parts.restore.set_enabled(true);
  }
  return result;
}

CmdletResult checkpoint_computer(const Session& session, const std::smatch& match) {
  CmdletResult result;
  result.action = error_action(match[3]);
  if (!session.admin) {
    result.error = "This command cannot be run due to the error: Access is denied.";
    return result;
  }
  if (!system_restore_available(session)) {
    result.error = "System Restore is not available on this computer.";
    return result;
  }
  if (disabled_by_policy(session)) {
    result.error = std::string(kDisabledByPolicy);
    return result;
  }
  RestorePoint point{single_quoted(match[1].str()), match[2].str(),
                     session.parts.time->clock->wall_now()};
  switch (session.parts.restore.create(std::move(point), creation_frequency(session))) {
    case Checkpoint::created:
      break;
    case Checkpoint::too_recent:
      result.warning = kTooRecent;
      if (match[4].matched) result.warning_variable = match[4].str();
      break;
    case Checkpoint::disabled:
      result.error =
          "This command cannot be run due to the error: The service cannot be started, either "
          "because it is disabled or because it has no enabled devices associated with it.";
      break;
  }
  return result;
}

}  // namespace

std::span<const Cmdlet> known_cmdlets() {
  static const std::vector<Cmdlet> cmdlets = [] {
    std::vector<Cmdlet> rows;
    rows.push_back(
        {"Start-Process",
         std::regex(R"(Start-Process cmd\.exe -ArgumentList '((?:[^']|'')*)' -Verb RunAs )"
                    R"(-WindowStyle Hidden -Wait)"),
         start_elevated_cmd});
    rows.push_back({"Enable-ComputerRestore",
                    std::regex(R"(Enable-ComputerRestore -Drive (?:"C:\\"|'C:\\') )"
                               R"(-ErrorAction (Stop|SilentlyContinue))"),
                    enable_computer_restore});
    rows.push_back(
        {"Checkpoint-Computer",
         std::regex(R"(Checkpoint-Computer -Description '((?:[^']|'')*)' -RestorePointType )"
                    R"((APPLICATION_INSTALL|APPLICATION_UNINSTALL|DEVICE_DRIVER_INSTALL|)"
                    R"(MODIFY_SETTINGS|CANCELLED_OPERATION) -ErrorAction (Stop|SilentlyContinue))"
                    R"((?: -WarningVariable (\w+))?)"),
         checkpoint_computer});
    add_memory_agent_cmdlets(rows);
    return rows;
  }();
  return cmdlets;
}

}  // namespace sim

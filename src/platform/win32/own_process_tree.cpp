#include "platform/win32/own_process_tree.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win32/handles.h"

namespace win32 {
namespace {

// The exit code that TerminateProcess gives the ended children, as a forced end by the task
// kill tool does.
constexpr UINT kChildExitCode = 1;

std::optional<std::uint64_t> creation_time(DWORD pid) {
  const UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!process || !::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::vector<platform::TreeProcess> running_processes() {
  std::vector<platform::TreeProcess> processes;
  const UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    processes.push_back({.pid = entry.th32ProcessID,
                         .parent_pid = entry.th32ParentProcessID,
                         .start_time = creation_time(entry.th32ProcessID)});
  }
  return processes;
}

}  // namespace

std::vector<std::uint32_t> processes_below(std::uint32_t root) {
  return platform::process_descendants(root, running_processes());
}

void terminate_each(const std::vector<std::uint32_t>& pids, std::uint32_t exit_code) {
  for (const std::uint32_t pid : pids) {
    const UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (process) ::TerminateProcess(process.get(), exit_code);
  }
}

bool OwnProcessTree::terminate_own_process_tree() {
  terminate_each(processes_below(::GetCurrentProcessId()), kChildExitCode);
  return ::TerminateProcess(::GetCurrentProcess(), 0) != FALSE;
}

}  // namespace win32

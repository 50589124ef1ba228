#include "platform/win32/child_process.h"

#include <utility>

#include "platform/win32/own_process_tree.h"

namespace win32 {

OwnedProcess::OwnedProcess(UniqueKernelHandle process) noexcept
    : process_(std::move(process)), pid_(::GetProcessId(process_.get())) {}

std::uint32_t OwnedProcess::pid() const { return pid_; }

std::optional<std::uint32_t> OwnedProcess::poll() {
  // Asked of the handle rather than of STILL_ACTIVE, which a child may return as its code.
  if (::WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
  return code;
}

platform::WaitResult OwnedProcess::wait(std::chrono::milliseconds timeout) {
  switch (::WaitForSingleObject(process_.get(), wait_milliseconds(timeout))) {
    case WAIT_OBJECT_0:
      return platform::WaitResult::exited;
    case WAIT_TIMEOUT:
      return platform::WaitResult::timed_out;
    default:
      return platform::WaitResult::failed;
  }
}

bool OwnedProcess::terminate(std::uint32_t exit_code) {
  if (::TerminateProcess(process_.get(), exit_code)) return true;
  // Refused because it has ended already.
  return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

bool OwnedProcess::terminate_tree(std::uint32_t exit_code) {
  // Listed while the child still runs; the handle held here keeps its id from being reused.
  const std::vector<std::uint32_t> below = processes_below(pid_);
  const bool ended = terminate(exit_code);
  terminate_each(below, exit_code);
  return ended;
}

DWORD wait_milliseconds(std::chrono::milliseconds timeout) noexcept {
  if (timeout.count() <= 0) return 0;
  if (timeout.count() >= static_cast<long long>(INFINITE)) return INFINITE;
  return static_cast<DWORD>(timeout.count());
}

}  // namespace win32

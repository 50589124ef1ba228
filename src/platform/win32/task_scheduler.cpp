/*
 * Registers, deletes, runs and queries scheduled tasks over COM. Each public method converts its
 * texts, opens a Connection, checks its result and only then uses the root folder, from which task
 * paths are resolved. The connection lasts for that one call. COM failures are sorted into
 * statuses by result_of, except in task_state, which answers nullopt or `unknown`.
 */
#include "platform/win32/task_scheduler.h"

#include <windows.h>

#include <taskschd.h>

#include <string>

#include "platform/win32/com.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::TaskResult;
using platform::TaskStatus;

// A missing file and a missing path both count as not_found, since the task itself or a folder in
// its path may be absent. Other codes apart from access denied stay `failed`; the text is given
// for each failure.
TaskResult result_of(HRESULT result) {
  if (SUCCEEDED(result)) return {TaskStatus::ok, {}};
  TaskStatus status = TaskStatus::failed;
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
      result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
    status = TaskStatus::not_found;
  } else if (result == E_ACCESSDENIED) {
    status = TaskStatus::access_denied;
  }
  return {status, hresult_text(result)};
}

// A connection to the local Task Scheduler and its root folder, for one call.
class Connection {
 public:
  // Stops at the first failure and leaves it in `result_`, with `root_` not obtained, so result()
  // must be checked before root() or task() is used.
  Connection() : com_(COINIT_MULTITHREADED) {
    if (!com_.usable()) {
      result_ = com_.result();
      return;
    }
    result_ = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ITaskService, service_.put_void());
    if (FAILED(result_)) return;
    // Empty variants for server, user, domain and password mean the local machine and the caller's
    // own token.
    const Variant none;
    result_ = service_->Connect(none.get(), none.get(), none.get(), none.get());
    if (FAILED(result_)) return;
    const Bstr root(L"\\");
    result_ = service_->GetFolder(root.get(), root_.put());
  }

  [[nodiscard]] HRESULT result() const noexcept { return result_; }
  [[nodiscard]] ITaskFolder* root() const noexcept { return root_.get(); }

  HRESULT task(std::wstring_view path, ComPtr<IRegisteredTask>& task) const {
    const Bstr name(path);
    return root_->GetTask(name.get(), task.put());
  }

 private:
  // Declared first so that it is destroyed last, after the interface pointers that need the
  // apartment.
  ComApartment com_;
  HRESULT result_ = E_FAIL;
  ComPtr<ITaskService> service_;
  ComPtr<ITaskFolder> root_;
};

TaskResult invalid_text() { return {TaskStatus::failed, "the text is not valid UTF-8"}; }

}  // namespace

TaskResult TaskScheduler::register_task(std::string_view path, std::string_view xml,
                                        platform::TaskAccount account) {
  const auto wide_path = to_wide(path);
  const auto wide_xml = to_wide(xml);
  if (!wide_path || !wide_xml) return invalid_text();
  const Connection scheduler;
  if (FAILED(scheduler.result())) return result_of(scheduler.result());
  const Bstr name(*wide_path);
  const Bstr definition(*wide_xml);
  const Variant none;
  // The system account is named by its SID, which no display language changes.
  Variant system;
  const bool as_system = account == platform::TaskAccount::system;
  if (as_system) {
    VARIANT* value = system.put();
    value->vt = VT_BSTR;
    value->bstrVal = ::SysAllocString(L"S-1-5-18");
  }
  ComPtr<IRegisteredTask> registered;
  // TASK_CREATE_OR_UPDATE replaces a task already registered under this path. The user and the
  // logon type must match: the SID goes with the service account logon, no user with the
  // interactive token.
  return result_of(scheduler.root()->RegisterTask(
      name.get(), definition.get(), TASK_CREATE_OR_UPDATE, as_system ? system.get() : none.get(),
      none.get(), as_system ? TASK_LOGON_SERVICE_ACCOUNT : TASK_LOGON_INTERACTIVE_TOKEN, none.get(),
      registered.put()));
}

TaskResult TaskScheduler::delete_task(std::string_view path) {
  const auto wide_path = to_wide(path);
  if (!wide_path) return invalid_text();
  const Connection scheduler;
  if (FAILED(scheduler.result())) return result_of(scheduler.result());
  const Bstr name(*wide_path);
  return result_of(scheduler.root()->DeleteTask(name.get(), 0));
}

TaskResult TaskScheduler::run_task(std::string_view path) {
  const auto wide_path = to_wide(path);
  if (!wide_path) return invalid_text();
  const Connection scheduler;
  if (FAILED(scheduler.result())) return result_of(scheduler.result());
  ComPtr<IRegisteredTask> task;
  if (const HRESULT found = scheduler.task(*wide_path, task); FAILED(found)) {
    return result_of(found);
  }
  const Variant none;
  ComPtr<IRunningTask> running;
  // Success means that the start was accepted; nothing here waits for the task to end.
  return result_of(task->Run(none.get(), running.put()));
}

std::optional<platform::TaskState> TaskScheduler::task_state(std::string_view path) {
  const auto wide_path = to_wide(path);
  if (!wide_path) return std::nullopt;
  const Connection scheduler;
  ComPtr<IRegisteredTask> task;
  // The order of the tests matters: task() goes through the root folder, which a failed connection
  // doesn't have.
  if (FAILED(scheduler.result()) || FAILED(scheduler.task(*wide_path, task))) return std::nullopt;
  TASK_STATE state = TASK_STATE_UNKNOWN;
  // From here on the task is known to exist, so a failed read answers `unknown`, not nullopt.
  if (FAILED(task->get_State(&state))) return platform::TaskState::unknown;
  switch (state) {
    case TASK_STATE_DISABLED:
      return platform::TaskState::disabled;
    case TASK_STATE_QUEUED:
      return platform::TaskState::queued;
    case TASK_STATE_READY:
      return platform::TaskState::ready;
    case TASK_STATE_RUNNING:
      return platform::TaskState::running;
    case TASK_STATE_UNKNOWN:
      break;
  }
  return platform::TaskState::unknown;
}

}  // namespace win32

/*
 * Starts programs through CreateProcessW in one of three ways: with output gathered up to a
 * deadline, as a child kept through an owned handle, or detached from this program. Each way
 * passes its arguments through prepare, which turns UTF-8 into a resolved program and a quoted
 * command line. A gathered run gives the child two pipes, closes the write ends on this side, and
 * waits on the child and both streams on one thread. The reason for a failure reaches the caller
 * of a gathered run; the other ways return an empty or false result.
 */
#include "platform/win32/processes.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "platform/win32/child_process.h"
#include "platform/win32/command_line.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::CommandOutput;
using platform::RunError;
using platform::RunOutcome;
using Clock = std::chrono::steady_clock;

constexpr DWORD kPipeBufferSize = 64 * 1024;
// How long output is still read after the child has exited, for descendants that hold it.
constexpr std::chrono::milliseconds kDrainAfterExit{500};
// How long an ended child is given to go away after TerminateProcess.
constexpr DWORD kTerminateWaitMs = 5000;
// Longer time-outs are taken as this, which keeps the deadline arithmetic in range.
constexpr std::chrono::milliseconds kLongestTimeout = std::chrono::hours(24 * 365);
// The longest single wait, so that a deadline past the range of the Wait* functions holds.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(1);

struct Failure {
  RunError error = RunError::start_failed;
  std::string message;
};

// The two not-found codes are kept apart from other failures because start_detached does not retry
// after not_found.
Failure failure_of(DWORD error) {
  const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  return {missing ? RunError::not_found : RunError::start_failed, system_message(error)};
}

// Must run straight after the failing call, since a later Windows call may overwrite the thread's
// last error.
Failure last_failure() { return failure_of(::GetLastError()); }

struct Launch {
  std::wstring application;
  std::wstring command_line;
};

// Argument 0 is replaced by its resolved path before quoting, so the application name and the
// first word of the command line agree. One bad argument gives up the whole launch, so no program
// starts with arguments missing.
std::optional<Launch> prepare(const std::vector<std::string>& args, Failure& failure) {
  if (args.empty()) {
    failure = {RunError::start_failed, "no program given"};
    return std::nullopt;
  }
  std::vector<std::wstring> wide_args;
  for (const std::string& arg : args) {
    std::optional<std::wstring> wide = to_wide(arg);
    if (!wide) {
      failure = {RunError::start_failed, "argument is not valid UTF-8"};
      return std::nullopt;
    }
    wide_args.push_back(std::move(*wide));
  }
  wide_args[0] = resolve_program(wide_args[0]);
  return Launch{wide_args[0], quote_command_line(wide_args)};
}

SECURITY_ATTRIBUTES inheritable() noexcept { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

UniqueKernelHandle open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  return UniqueKernelHandle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &attributes, OPEN_EXISTING, 0, nullptr));
}

// The attribute that limits inheritance to the handles named, so that a child started on one
// thread never holds the pipes of a child started on another.
class InheritList {
 public:
  // Repeated handles are put in once, because process creation refuses a list with duplicates:
  // start passes {input, output, output}, which becomes two entries. The handles themselves must
  // already be inheritable.
  explicit InheritList(std::span<const HANDLE> handles) {
    for (const HANDLE h : handles) {
      if (std::ranges::find(handles_, h) == handles_.end()) handles_.push_back(h);
    }
    // The first call is expected to fail; it reports in size how many bytes a list with one
    // attribute needs. The list is then built inside storage_, which must not be resized
    // afterwards.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return;
    // Kept apart from ok_, so that the destructor also deletes a list whose attribute could not be
    // added, and leaves alone one that was not set up.
    initialized_ = true;
    ok_ = ::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  ~InheritList() {
    if (initialized_) ::DeleteProcThreadAttributeList(list());
  }

  [[nodiscard]] bool ok() const noexcept { return ok_; }
  [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST list() noexcept {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;  // must outlive the list that points at it
  std::vector<std::uint8_t> storage_;
  bool initialized_ = false;
  bool ok_ = false;
};

struct StdHandles {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

enum class Window { hidden, as_program_chooses };

// The process handle; empty, with `failure` filled in, when the start failed.
UniqueKernelHandle spawn(const Launch& launch, DWORD flags, const StdHandles& std_handles,
                         Window window, Failure& failure) {
  const std::array handles{std_handles.input, std_handles.output, std_handles.error};
  InheritList inherit(handles);
  if (!inherit.ok()) {
    failure = last_failure();
    return {};
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std_handles.input;
  startup.StartupInfo.hStdOutput = std_handles.output;
  startup.StartupInfo.hStdError = std_handles.error;
  if (window == Window::hidden) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }
  startup.lpAttributeList = inherit.list();

  std::wstring command_line = launch.command_line;  // CreateProcessW may write into it
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(launch.application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup.StartupInfo, &info)) {
    failure = last_failure();
    return {};
  }
  const UniqueKernelHandle thread(info.hThread);
  return UniqueKernelHandle(info.hProcess);
}

struct OutputPipe {
  UniqueKernelHandle ours;    // overlapped read end
  UniqueKernelHandle childs;  // inheritable write end
};

// A named pipe is used because anonymous ones offer no overlapped reads. Process id and counter
// make the name unique: process 1234 gets names ending in 1234-0, then 1234-1. Creation fails if
// the name is already taken, and the single instance is used up by the write end opened below.
std::optional<OutputPipe> create_output_pipe(Failure& failure) {
  static std::atomic<std::uint64_t> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\torvane-" + std::to_wstring(::GetCurrentProcessId()) +
                            L"-" + std::to_wstring(counter.fetch_add(1));
  OutputPipe pipe;
  pipe.ours.reset(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
      kPipeBufferSize, 0, nullptr));
  if (!pipe.ours) {
    failure = last_failure();
    return std::nullopt;
  }
  SECURITY_ATTRIBUTES attributes = inheritable();
  // Opened without the overlapped flag, so the child gets an ordinary blocking handle, and
  // inheritable, unlike the read end, which was created without attributes.
  pipe.childs.reset(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                  &attributes, OPEN_EXISTING, 0, nullptr));
  if (!pipe.childs) {
    failure = last_failure();
    return std::nullopt;
  }
  return pipe;
}

// Gathers one output stream through overlapped reads; stays where it was made, because the
// system writes into its OVERLAPPED and buffer.
class PipeReader {
 public:
  // The event is manual-reset so that it stays set when WaitForMultipleObjects returns and
  // signalled() in gather still sees it; the next ReadFile clears it. The first read starts here,
  // so data is collected from construction on.
  explicit PipeReader(UniqueKernelHandle pipe)
      : pipe_(std::move(pipe)), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    open_ = pipe_.valid() && event_.valid();
    begin();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { stop(); }

  [[nodiscard]] bool open() const noexcept { return open_; }
  [[nodiscard]] HANDLE event() const noexcept { return event_.get(); }
  [[nodiscard]] std::string take() { return std::move(data_); }

  // Takes a finished read, if any, and starts the next one.
  void step() {
    if (!pending_) return;
    DWORD count = 0;
    if (!::GetOverlappedResult(pipe_.get(), &overlapped_, &count, FALSE)) {
      if (::GetLastError() == ERROR_IO_INCOMPLETE) return;
      pending_ = false;
      open_ = false;  // broken pipe: every writer has closed its end
      return;
    }
    pending_ = false;
    data_.append(buffer_.data(), count);
    begin();
  }

  // Ends the read in flight, then waits until the system has let go of buffer_ and overlapped_;
  // without that wait it could write into freed memory after destruction. Data that arrived before
  // the cancel took effect is still kept. A second call finds nothing pending, so the destructor
  // may follow the call in gather.
  void stop() {
    if (pending_) {
      ::CancelIoEx(pipe_.get(), &overlapped_);
      DWORD count = 0;
      if (::GetOverlappedResult(pipe_.get(), &overlapped_, &count, TRUE)) {
        data_.append(buffer_.data(), count);
      }
      pending_ = false;
    }
    open_ = false;
  }

 private:
  // A read that completes at once still signals the event, so every result is taken in step().
  void begin() {
    if (!open_) return;
    overlapped_ = {};
    overlapped_.hEvent = event_.get();
    if (::ReadFile(pipe_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr,
                   &overlapped_) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      pending_ = true;
    } else {
      open_ = false;
    }
  }

  UniqueKernelHandle pipe_;
  UniqueKernelHandle event_;
  OVERLAPPED overlapped_{};
  std::array<char, 16 * 1024> buffer_{};
  std::string data_;
  // Between calls this equals open_: a stream that is open has exactly one read in flight, so its
  // event is worth waiting on.
  bool pending_ = false;
  bool open_ = false;
};

bool signalled(HANDLE h) { return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

struct Gathered {
  bool exited = false;
  // Matters to run only when exited is false; a child that ended in spite of a failed wait still
  // counts as a normal run.
  DWORD wait_error = ERROR_SUCCESS;
};

// Reads both streams until they close and the child has exited, or the deadline passes.
Gathered gather(HANDLE process, std::span<PipeReader* const> readers, Clock::time_point deadline) {
  Gathered gathered;
  Clock::time_point stop_at = deadline;
  for (;;) {
    std::array<HANDLE, 3> waits{};
    DWORD count = 0;
    // An exited process stays signalled, so leaving it in the list would make every later wait
    // return at once and turn the loop into a spin.
    if (!gathered.exited) waits[count++] = process;
    for (PipeReader* reader : readers) {
      if (reader->open()) waits[count++] = reader->event();
    }
    // Rounded up, so that a remaining 0.4 ms becomes 1 ms and not 0, which would end the loop
    // before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(stop_at - Clock::now());
    if (count == 0 || left.count() <= 0) break;

    const DWORD woke = ::WaitForMultipleObjects(count, waits.data(), FALSE,
                                                wait_milliseconds(std::min(left, kLongestWait)));
    if (woke == WAIT_TIMEOUT) break;
    if (woke >= WAIT_OBJECT_0 + count) {
      gathered.wait_error = ::GetLastError();
      break;
    }
    // Everything that is ready is served, so neither stream waits behind the other.
    for (PipeReader* reader : readers) {
      if (reader->open() && signalled(reader->event())) reader->step();
    }
    if (!gathered.exited && signalled(process)) {
      gathered.exited = true;
      // With 10 s allowed, an exit at 2 s leaves until 2.5 s for the streams to close, and one at
      // 9.8 s leaves until 10 s. When both streams close sooner, the empty wait list ends the
      // loop.
      stop_at = std::min(deadline, Clock::now() + kDrainAfterExit);
    }
  }
  // One last look, so that a child that ended while the loop was giving up keeps its output and is
  // not reported as timed out.
  if (!gathered.exited) gathered.exited = signalled(process);
  for (PipeReader* reader : readers) reader->stop();
  return gathered;
}

RunOutcome failed(Failure failure) {
  return {std::nullopt, failure.error, std::move(failure.message)};
}

}  // namespace

RunOutcome Processes::run(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  // Taken before the start, so preparing and launching count against the timeout. A timeout of
  // zero still starts the child, and gather then leaves at its first check.
  const Clock::time_point deadline = Clock::now() + std::min(timeout, kLongestTimeout);
  Failure failure;
  const std::optional<Launch> launch = prepare(args, failure);
  if (!launch) return failed(std::move(failure));

  std::optional<OutputPipe> out = create_output_pipe(failure);
  std::optional<OutputPipe> err = out ? create_output_pipe(failure) : std::nullopt;
  const UniqueKernelHandle input = open_null_device(GENERIC_READ);
  if (!out || !err) return failed(std::move(failure));
  if (!input) return failed(last_failure());

  const UniqueKernelHandle child =
      spawn(*launch, CREATE_NO_WINDOW, {input.get(), out->childs.get(), err->childs.get()},
            Window::hidden, failure);
  if (!child) return failed(std::move(failure));
  // Only the child may hold the write ends now, so its exit closes the streams.
  out->childs.reset();
  err->childs.reset();

  PipeReader out_reader(std::move(out->ours));
  PipeReader err_reader(std::move(err->ours));
  const std::array readers{&out_reader, &err_reader};
  const Gathered gathered = gather(child.get(), readers, deadline);

  // The child alone is ended, not its descendants, and what was gathered so far is dropped. The
  // wait that follows is bounded, so a process that is slow to go away delays the result by 5 s at
  // most.
  if (!gathered.exited) {
    ::TerminateProcess(child.get(), 1);
    ::WaitForSingleObject(child.get(), kTerminateWaitMs);
    if (gathered.wait_error != ERROR_SUCCESS) return failed(failure_of(gathered.wait_error));
    return {std::nullopt, RunError::timed_out,
            fmt::format("timed out after {} ms", timeout.count())};
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(child.get(), &code)) return failed(last_failure());
  // Exit codes are unsigned in Windows and may change sign in the cast: 0xC0000005 becomes
  // -1073741819.
  return {CommandOutput{static_cast<int>(code), out_reader.take(), err_reader.take()},
          RunError::none,
          {}};
}

// The child's output is discarded to NUL. The null handles close here on return, while the child
// keeps its inherited copies. Nullptr covers each kind of failure, with no reason given.
std::unique_ptr<platform::ChildProcess> Processes::start(const std::vector<std::string>& args) {
  Failure failure;
  const std::optional<Launch> launch = prepare(args, failure);
  if (!launch) return nullptr;
  const UniqueKernelHandle input = open_null_device(GENERIC_READ);
  const UniqueKernelHandle output = open_null_device(GENERIC_WRITE);
  if (!input || !output) return nullptr;
  UniqueKernelHandle child =
      spawn(*launch, CREATE_NO_WINDOW, {input.get(), output.get(), output.get()}, Window::hidden,
            failure);
  if (!child) return nullptr;
  return std::make_unique<OwnedProcess>(std::move(child));
}

bool Processes::start_detached(const std::vector<std::string>& args) {
  if (const std::optional<std::uint32_t> shell = shell_process_id()) {
    if (start_as_child_of(args, *shell)) return true;
  }
  Failure failure;
  const std::optional<Launch> launch = prepare(args, failure);
  if (!launch) return false;
  const UniqueKernelHandle input = open_null_device(GENERIC_READ);
  const UniqueKernelHandle output = open_null_device(GENERIC_WRITE);
  if (!input || !output) return false;
  const StdHandles handles{input.get(), output.get(), output.get()};
  constexpr DWORD kDetached = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  // A job that forbids breaking away refuses the start; then the child stays in the job.
  UniqueKernelHandle child = spawn(*launch, kDetached | CREATE_BREAKAWAY_FROM_JOB, handles,
                                   Window::as_program_chooses, failure);
  // A program that was not found would fail the same way again; the second try is for other
  // refusals, without the breakaway flag.
  if (!child && failure.error != RunError::not_found) {
    child = spawn(*launch, kDetached, handles, Window::as_program_chooses, failure);
  }
  return child.valid();
}

std::optional<std::uint32_t> shell_process_id() {
  const HWND shell = ::GetShellWindow();
  if (shell == nullptr) return std::nullopt;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(shell, &pid);
  if (pid == 0) return std::nullopt;
  return pid;
}

std::optional<std::uint32_t> start_as_child_of(const std::vector<std::string>& args,
                                               std::uint32_t parent_pid) {
  Failure failure;
  const std::optional<Launch> launch = prepare(args, failure);
  if (!launch) return std::nullopt;
  const UniqueKernelHandle parent(::OpenProcess(PROCESS_CREATE_PROCESS, FALSE, parent_pid));
  if (!parent) return std::nullopt;

  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::uint8_t> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  // Nothing has to be deleted when this fails; past this point the code runs on to the single
  // DeleteProcThreadAttributeList below, with pid left absent on failure.
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return std::nullopt;
  // The list stores the address of this variable, not its value, so it must live until the list is
  // deleted.
  HANDLE parent_handle = parent.get();
  std::optional<std::uint32_t> pid;
  if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent_handle,
                                  sizeof(parent_handle), nullptr, nullptr)) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.lpAttributeList = list;
    std::wstring command_line = launch->command_line;  // CreateProcessW may write into it
    PROCESS_INFORMATION info{};
    // Handles would be taken from the new parent, so none are inherited.
    if (::CreateProcessW(launch->application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                         DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP |
                             EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                         nullptr, nullptr, &startup.StartupInfo, &info)) {
      const UniqueKernelHandle process(info.hProcess);
      const UniqueKernelHandle thread(info.hThread);
      pid = info.dwProcessId;
    }
  }
  ::DeleteProcThreadAttributeList(list);
  return pid;
}

}  // namespace win32

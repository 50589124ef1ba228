// The process list and the queries by process id: ToolHelp, PSAPI and the NT query of a
// process's command line.
#include "platform/win32/processes.h"

#include <windows.h>

#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/child_process.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/wmi_process_watch.h"

namespace win32 {
namespace {

// ProcessCommandLineInformation: the command line as a UNICODE_STRING (Windows 8.1 and later).
constexpr auto kProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);
constexpr DWORD kLongestImagePath = 32768;

using NtQueryInformationProcessFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG,
                                                     PULONG);

NtQueryInformationProcessFn nt_query_information_process() {
  static const auto function = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr ? nullptr
                            : reinterpret_cast<NtQueryInformationProcessFn>(reinterpret_cast<void*>(
                                  ::GetProcAddress(ntdll, "NtQueryInformationProcess")));
  }();
  return function;
}

UniqueKernelHandle open_handle(DWORD access, std::uint32_t pid) {
  return UniqueKernelHandle(::OpenProcess(access, FALSE, pid));
}

// A process that has ended but is still held open by someone answers no more queries.
UniqueKernelHandle open_running(DWORD access, std::uint32_t pid) {
  UniqueKernelHandle process = open_handle(access | SYNCHRONIZE, pid);
  if (process && ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) process.reset();
  return process;
}

std::optional<std::wstring> command_line_by_query(HANDLE process) {
  const NtQueryInformationProcessFn query = nt_query_information_process();
  if (query == nullptr) return std::nullopt;
  ULONG size = 0;
  query(process, kProcessCommandLineInformation, nullptr, 0, &size);
  if (size < sizeof(UNICODE_STRING)) return std::nullopt;
  std::vector<std::uint8_t> buffer(size);
  if (!NT_SUCCESS(query(process, kProcessCommandLineInformation, buffer.data(), size, &size))) {
    return std::nullopt;
  }
  const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
  if (text->Buffer == nullptr) return std::wstring();
  return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
}

template <class T>
bool read_remote(HANDLE process, const void* address, T& out) {
  SIZE_T read = 0;
  return ::ReadProcessMemory(process, address, &out, sizeof(T), &read) && read == sizeof(T);
}

// Older systems: the command line in the process parameters of the process's PEB.
std::optional<std::wstring> command_line_from_peb(std::uint32_t pid) {
  const NtQueryInformationProcessFn query = nt_query_information_process();
  const UniqueKernelHandle process = open_handle(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, pid);
  if (query == nullptr || !process) return std::nullopt;
  PROCESS_BASIC_INFORMATION basic{};
  ULONG size = 0;
  if (!NT_SUCCESS(query(process.get(), ProcessBasicInformation, &basic, sizeof(basic), &size)) ||
      basic.PebBaseAddress == nullptr) {
    return std::nullopt;
  }
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (!read_remote(process.get(), basic.PebBaseAddress, peb) || peb.ProcessParameters == nullptr ||
      !read_remote(process.get(), peb.ProcessParameters, parameters)) {
    return std::nullopt;
  }
  std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  SIZE_T read = 0;
  if (!text.empty() && (!::ReadProcessMemory(process.get(), parameters.CommandLine.Buffer,
                                             text.data(), parameters.CommandLine.Length, &read) ||
                        read != parameters.CommandLine.Length)) {
    return std::nullopt;
  }
  return text;
}

// The user SID in the process's token; absent when the token cannot be read.
std::optional<std::vector<std::uint8_t>> token_user(std::uint32_t pid) {
  const UniqueKernelHandle process = open_handle(PROCESS_QUERY_LIMITED_INFORMATION, pid);
  UniqueKernelHandle token;
  if (!process || !::OpenProcessToken(process.get(), TOKEN_QUERY, token.put())) return std::nullopt;
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::nullopt;
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const std::uint8_t*>(sid);
  return std::vector<std::uint8_t>(bytes, bytes + ::GetLengthSid(sid));
}

std::optional<DWORD> session_of(std::uint32_t pid) {
  DWORD session = 0;
  if (!::ProcessIdToSessionId(pid, &session)) return std::nullopt;
  return session;
}

std::vector<std::string> split_command_line(const std::wstring& line) {
  std::vector<std::string> args;
  if (line.empty()) return args;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &count);
  if (argv == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(to_utf8(argv[i]));
  ::LocalFree(argv);
  return args;
}

}  // namespace

std::optional<std::vector<platform::ProcessEntry>> Processes::list_processes() {
  const UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return std::nullopt;
  std::vector<platform::ProcessEntry> entries;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  if (!::Process32FirstW(snapshot.get(), &entry)) return std::nullopt;
  do {
    entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID, to_utf8(entry.szExeFile)});
  } while (::Process32NextW(snapshot.get(), &entry));
  return entries;
}

std::optional<std::string> Processes::process_path(std::uint32_t pid) {
  const UniqueKernelHandle process = open_running(PROCESS_QUERY_LIMITED_INFORMATION, pid);
  if (!process) return std::nullopt;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
      path.resize(size);
      return to_utf8(path);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= kLongestImagePath) {
      return std::nullopt;
    }
    path.resize(path.size() * 2);
  }
}

std::optional<std::vector<std::string>> Processes::process_command_line(std::uint32_t pid) {
  const UniqueKernelHandle process = open_running(PROCESS_QUERY_LIMITED_INFORMATION, pid);
  if (!process) return std::nullopt;
  std::optional<std::wstring> line = command_line_by_query(process.get());
  if (!line) line = command_line_from_peb(pid);
  if (!line) return std::nullopt;
  return split_command_line(*line);
}

std::optional<std::uint64_t> Processes::process_memory(std::uint32_t pid) {
  const UniqueKernelHandle process = open_running(PROCESS_QUERY_LIMITED_INFORMATION, pid);
  if (!process) return std::nullopt;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(process.get(), &counters, sizeof(counters))) return std::nullopt;
  return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

bool Processes::is_running(std::uint32_t pid) {
  const UniqueKernelHandle process =
      open_handle(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, pid);
  if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;  // it exists, but is not ours
  return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

bool Processes::is_own_process(std::uint32_t pid) {
  static const auto own_user = token_user(::GetCurrentProcessId());
  static const auto own_session = session_of(::GetCurrentProcessId());
  const auto session = session_of(pid);
  if (!own_user || !own_session || !session || *session != *own_session) return false;
  return token_user(pid) == own_user;
}

std::unique_ptr<platform::ChildProcess> Processes::open_process(std::uint32_t pid) {
  UniqueKernelHandle process = open_running(PROCESS_QUERY_LIMITED_INFORMATION, pid);
  if (!process) return nullptr;
  return std::make_unique<OwnedProcess>(std::move(process));
}

platform::WatchOutcome Processes::watch_process_starts() {
  return watch_process_starts_through_wmi();
}

bool Processes::terminate(std::uint32_t pid, std::uint32_t exit_code) {
  const UniqueKernelHandle process = open_running(PROCESS_TERMINATE, pid);
  return process && ::TerminateProcess(process.get(), exit_code) != FALSE;
}

std::uint32_t Processes::current_pid() { return ::GetCurrentProcessId(); }

bool Processes::trim_own_working_set() {
  // (SIZE_T)-1 for both sizes asks Windows to empty the working set; its answer does not matter.
  ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1),
                             static_cast<SIZE_T>(-1));
  return true;
}

}  // namespace win32

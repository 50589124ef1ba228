#include "platform/win32/elevation.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <optional>
#include <utility>

#include "platform/win32/child_process.h"
#include "platform/win32/com.h"
#include "platform/win32/command_line.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

platform::ElevatedLaunch refused(DWORD error) { return {nullptr, error}; }

}  // namespace

bool Elevation::is_user_an_admin() { return ::IsUserAnAdmin() != FALSE; }

platform::ElevatedLaunch Elevation::shell_execute_runas(const std::string& file,
                                                        const std::string& parameters) {
  const std::optional<std::wstring> wide_file = to_wide(file);
  const std::optional<std::wstring> wide_parameters = to_wide(parameters);
  if (!wide_file || !wide_parameters) return refused(ERROR_INVALID_PARAMETER);
  const std::wstring program = resolve_program(*wide_file);
  if (::GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return refused(::GetLastError());
  }

  // ShellExecuteExW expects a single-threaded apartment.
  const ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = wide_parameters->empty() ? nullptr : wide_parameters->c_str();
  info.nShow = SW_HIDE;
  if (!::ShellExecuteExW(&info)) return refused(::GetLastError());

  UniqueKernelHandle process(info.hProcess);
  if (!process) return refused(ERROR_SUCCESS);
  return {std::make_unique<OwnedProcess>(std::move(process)), ERROR_SUCCESS};
}

}  // namespace win32

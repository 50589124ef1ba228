/*
 * Answers questions about the machine and its user, from the Windows version and folders to
 * network adapters and services. Each method asks Windows afresh, keeps nothing between calls and
 * hands UTF-16 answers through to_utf8. Where the size of an answer isn't known beforehand, the
 * method asks for it first or enlarges its buffer and asks again. A nullopt carries no reason.
 */
#include "platform/win32/system_info.h"

// Winsock before windows.h, as the adapter list needs it.
#include <windows.h>
#include <winsock2.h>

#include <iphlpapi.h>
#include <knownfolders.h>
#include <shlobj.h>
#define SECURITY_WIN32
#include <secext.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::KnownFolder;

using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);

// Null means that the folder has no id here, which known_folder takes as the temporary folder; a
// new enumerator without a case would end up there too.
const KNOWNFOLDERID* folder_id(KnownFolder folder) noexcept {
  switch (folder) {
    case KnownFolder::roaming_app_data:
      return &FOLDERID_RoamingAppData;
    case KnownFolder::local_app_data:
      return &FOLDERID_LocalAppData;
    case KnownFolder::program_data:
      return &FOLDERID_ProgramData;
    case KnownFolder::program_files:
      return &FOLDERID_ProgramFiles;
    case KnownFolder::windows:
      return &FOLDERID_Windows;
    case KnownFolder::system32:
      return &FOLDERID_System;
    case KnownFolder::startup:
      return &FOLDERID_Startup;
    case KnownFolder::public_desktop:
      return &FOLDERID_PublicDesktop;
    case KnownFolder::user_profile:
      return &FOLDERID_Profile;
    case KnownFolder::desktop:
      return &FOLDERID_Desktop;
    case KnownFolder::temp:
      break;
  }
  return nullptr;
}

// Drops one backslash at most: `C:\Temp\` becomes `C:\Temp`, while `C:\` stays, since `C:` alone
// means the current directory on that drive.
std::wstring without_trailing_backslash(std::wstring path) {
  const bool drive_root = path.size() == 3 && path[1] == L':';
  if (!drive_root && path.size() > 1 && path.back() == L'\\') path.pop_back();
  return path;
}

std::optional<std::string> temp_folder() {
  std::wstring path(MAX_PATH + 1, L'\0');
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  // With too small a buffer the call answers the size needed, so a length that reaches the
  // buffer's size is not a path.
  if (length == 0 || length >= path.size()) return std::nullopt;
  path.resize(length);
  return to_utf8(without_trailing_backslash(std::move(path)));
}

}  // namespace

std::optional<platform::VersionNumbers> SystemInfo::windows_version() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return std::nullopt;
  const auto rtl_get_version = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  if (rtl_get_version == nullptr) return std::nullopt;
  RTL_OSVERSIONINFOW info{};
  // The function reads the size to tell which structure it was given, so it must be set before the
  // call.
  info.dwOSVersionInfoSize = sizeof(info);
  // The result is an NTSTATUS, where 0 is success.
  if (rtl_get_version(&info) != 0) return std::nullopt;
  return platform::VersionNumbers{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

std::optional<std::string> SystemInfo::environment(std::string_view name) {
  const std::optional<std::wstring> wide_name = to_wide(name);
  if (!wide_name || wide_name->empty()) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      // A zero length can also mean a variable that is set but empty. Only the error code tells
      // the two apart, which is why it is cleared before the call.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small: the answer is the size needed, counting the NUL.
    if (length >= value.size()) {
      // For a value of 300 characters the first call answers 301, the buffer grows to 301, and the
      // next call answers 300, which fits.
      value.resize(length);
      continue;
    }
    value.resize(length);
    return to_utf8(value);
  }
}

std::optional<std::string> SystemInfo::known_folder(KnownFolder folder) {
  const KNOWNFOLDERID* id = folder_id(folder);
  if (id == nullptr) return temp_folder();
  UniqueCoTaskString path;
  if (FAILED(::SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, path.put()))) {
    return std::nullopt;
  }
  return to_utf8(without_trailing_backslash(path.get()));
}

std::optional<std::uint16_t> SystemInfo::user_default_ui_language() {
  return static_cast<std::uint16_t>(GetUserDefaultUILanguage());
}

std::optional<std::string> SystemInfo::signed_in_user() {
  std::wstring name(256, L'\0');
  // On ERROR_MORE_DATA `size` holds the length needed, so the second try has a larger buffer; a
  // second shortfall ends in nullopt.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ULONG size = static_cast<ULONG>(name.size());
    if (::GetUserNameExW(NameSamCompatible, name.data(), &size)) {
      name.resize(size);
      return to_utf8(name);
    }
    if (::GetLastError() != ERROR_MORE_DATA) return std::nullopt;
    name.resize(size + 1);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> SystemInfo::total_physical_memory() {
  MEMORYSTATUSEX status{};
  // Must be set before the call, which fails otherwise.
  status.dwLength = sizeof(status);
  if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullTotalPhys;
}

std::optional<std::string> SystemInfo::computer_name() {
  DWORD size = 0;
  (void)::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  if (size == 0) return std::nullopt;
  // The first call counts the NUL and the second doesn't, so the name is cut to the final `size`.
  std::wstring name(size, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) return std::nullopt;
  name.resize(size);
  return to_utf8(name);
}

std::optional<std::uint64_t> SystemInfo::first_mac_address() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // An overflow updates `size` to what is needed. The list can grow between two calls, hence up to
  // three tries.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(
        AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return std::nullopt;
  std::optional<std::uint64_t> local;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
       adapter = adapter->Next) {
    if (adapter->PhysicalAddressLength != 6) continue;
    std::uint64_t address = 0;
    // Packs the octets with the first one highest, in bits 40 to 47.
    for (ULONG i = 0; i < 6; ++i) address = (address << 8) | adapter->PhysicalAddress[i];
    if (address == 0) continue;
    // The locally administered bit of the first octet.
    if ((adapter->PhysicalAddress[0] & 0x02) == 0) return address;
    // The first locally administered address is only a fallback, used when no adapter has a
    // universally administered one.
    if (!local) local = address;
  }
  return local;
}

std::optional<std::vector<platform::ServiceEntry>> SystemInfo::services() {
  const UniqueServiceHandle manager(
      ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
  if (!manager) return std::nullopt;
  std::vector<std::uint8_t> buffer;
  DWORD needed = 0;
  DWORD count = 0;
  DWORD resume = 0;
  std::vector<platform::ServiceEntry> entries;
  // The first round has an empty buffer, so it lists nothing but learns `needed`. Later rounds add
  // the services from `resume` on to the same `entries`.
  for (;;) {
    const BOOL done = ::EnumServicesStatusExW(
        manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(),
        static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr);
    if (!done && ::GetLastError() != ERROR_MORE_DATA) return std::nullopt;
    const auto* listed = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      // The listed names point into `buffer`, so they are converted before it is resized. A paused
      // or starting service counts as not running.
      entries.push_back({to_utf8(listed[i].lpServiceName),
                         listed[i].ServiceStatusProcess.dwCurrentState == SERVICE_RUNNING});
    }
    if (done) return entries;
    // More to come: a buffer of the size asked for, then go on from `resume`.
    buffer.resize(std::max<std::size_t>(needed, buffer.size()));
  }
}

}  // namespace win32

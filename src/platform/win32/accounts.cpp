#include "platform/win32/accounts.h"

#include <windows.h>

#include <lm.h>
#include <sddl.h>
#include <userenv.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "platform/secret.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::AccountResult;

constexpr wchar_t kProfileList[] = LR"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\)";

struct NetBufferDeleter {
  void operator()(void* p) const noexcept { ::NetApiBufferFree(p); }
};

struct LocalDeleter {
  void operator()(void* p) const noexcept { ::LocalFree(p); }
};

// The password as the API takes it: UTF-16 with a terminating zero, wiped when it goes.
class WidePassword {
 public:
  explicit WidePassword(const platform::SecretText& secret) {
    const std::string_view text = secret.view();
    if (text.size() > INT_MAX) return;
    const int in_size = static_cast<int>(text.size());
    const int size = text.empty() ? 0
                                  : ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                                          text.data(), in_size, nullptr, 0);
    if (!text.empty() && size <= 0) return;
    units_.assign(static_cast<std::size_t>(size) + 1, L'\0');
    if (size > 0) {
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in_size, units_.data(),
                            size);
    }
  }
  WidePassword(const WidePassword&) = delete;
  WidePassword& operator=(const WidePassword&) = delete;
  ~WidePassword() { ::SecureZeroMemory(units_.data(), units_.size() * sizeof(wchar_t)); }

  [[nodiscard]] bool valid() const noexcept { return !units_.empty(); }
  [[nodiscard]] wchar_t* data() noexcept { return units_.data(); }

 private:
  std::vector<wchar_t> units_;
};

std::string trimmed(std::wstring_view text) {
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return to_utf8(text);
}

// Windows' text for a status: the network messages live in netmsg.dll, the rest in the system.
std::string status_message(DWORD code) {
  const bool network = code >= NERR_BASE && code <= MAX_NERR;
  UniqueModule netmsg;
  if (network) {
    netmsg.reset(::LoadLibraryExW(L"netmsg.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE));
  }
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  flags |= netmsg ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  wchar_t* raw = nullptr;
  const DWORD length =
      ::FormatMessageW(flags, netmsg.get(), code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalDeleter> buffer(raw);
  std::string text = buffer ? trimmed({buffer.get(), length}) : std::string();
  if (text.empty()) text = "Error " + std::to_string(code) + ".";
  return text;
}

AccountResult result_of(DWORD code) {
  if (code == NERR_Success) return {};
  return {code, status_message(code)};
}

AccountResult invalid_text() { return result_of(ERROR_INVALID_PARAMETER); }

std::optional<std::wstring> computer_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return std::nullopt;
  return std::wstring(name, size);
}

// The SID of a local user account, looked up as "COMPUTER\name" so that no domain account of
// the same name can answer.
std::optional<std::vector<BYTE>> local_user_sid(std::string_view name) {
  const auto wide_name = to_wide(name);
  const auto computer = computer_name();
  if (!wide_name || wide_name->empty() || !computer) return std::nullopt;
  const std::wstring qualified = *computer + L"\\" + *wide_name;
  DWORD sid_size = 0;
  DWORD domain_size = 0;
  SID_NAME_USE use = SidTypeUnknown;
  ::LookupAccountNameW(nullptr, qualified.c_str(), nullptr, &sid_size, nullptr, &domain_size, &use);
  if (sid_size == 0) return std::nullopt;
  std::vector<BYTE> sid(sid_size);
  std::wstring domain(domain_size, L'\0');
  if (!::LookupAccountNameW(nullptr, qualified.c_str(), sid.data(), &sid_size, domain.data(),
                            &domain_size, &use) ||
      use != SidTypeUser) {
    return std::nullopt;
  }
  return sid;
}

std::optional<std::string> sid_text(PSID sid) {
  wchar_t* raw = nullptr;
  if (!::ConvertSidToStringSidW(sid, &raw)) return std::nullopt;
  const std::unique_ptr<wchar_t, LocalDeleter> text(raw);
  return to_utf8(text.get());
}

// A SID in its text form and nothing else, so that it can name a registry key safely.
bool is_sid_text(std::string_view sid) {
  constexpr std::string_view kPrefix = "S-1-";
  return sid.starts_with(kPrefix) && sid.size() < 200 &&
         std::all_of(sid.begin() + kPrefix.size(), sid.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// The localised name of the built-in Users group (S-1-5-32-545).
std::optional<std::wstring> users_group_name() {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof(sid);
  if (!::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sid, &sid_size)) return std::nullopt;
  wchar_t name[256] = {};
  wchar_t domain[256] = {};
  DWORD name_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use = SidTypeUnknown;
  if (!::LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    return std::nullopt;
  }
  return std::wstring(name, name_size);
}

}  // namespace

AccountResult Accounts::add_user(std::string_view name, const platform::SecretText& password,
                                 std::string_view comment) {
  auto wide_name = to_wide(name);
  auto wide_comment = to_wide(comment);
  WidePassword wide_password(password);
  if (!wide_name || !wide_comment || !wide_password.valid()) return invalid_text();
  USER_INFO_1 info{};
  info.usri1_name = wide_name->data();
  info.usri1_password = wide_password.data();
  info.usri1_priv = USER_PRIV_USER;
  info.usri1_comment = wide_comment->data();
  info.usri1_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
  DWORD bad_field = 0;
  const NET_API_STATUS status =
      ::NetUserAdd(nullptr, 1, reinterpret_cast<LPBYTE>(&info), &bad_field);
  return result_of(status);
}

AccountResult Accounts::add_to_users_group(std::string_view name) {
  auto sid = local_user_sid(name);
  if (!sid) return result_of(NERR_UserNotFound);
  const auto group = users_group_name();
  if (!group) return result_of(::GetLastError());
  LOCALGROUP_MEMBERS_INFO_0 member{};
  member.lgrmi0_sid = sid->data();
  const NET_API_STATUS status =
      ::NetLocalGroupAddMembers(nullptr, group->c_str(), 0, reinterpret_cast<LPBYTE>(&member), 1);
  return result_of(status == ERROR_MEMBER_IN_ALIAS ? NERR_Success : status);
}

AccountResult Accounts::delete_user(std::string_view name) {
  const auto wide_name = to_wide(name);
  if (!wide_name || wide_name->empty()) return invalid_text();
  return result_of(::NetUserDel(nullptr, wide_name->c_str()));
}

platform::UserInfo Accounts::get_user_info(std::string_view name) {
  const auto wide_name = to_wide(name);
  if (!wide_name || wide_name->empty()) return {invalid_text(), 0};
  LPBYTE raw = nullptr;
  const NET_API_STATUS status = ::NetUserGetInfo(nullptr, wide_name->c_str(), 11, &raw);
  const std::unique_ptr<void, NetBufferDeleter> buffer(raw);
  if (status != NERR_Success || !buffer) return {result_of(status), 0};
  const auto* info = static_cast<const USER_INFO_11*>(buffer.get());
  return {{}, info->usri11_last_logon};
}

std::optional<std::string> Accounts::local_account_sid(std::string_view name) {
  auto sid = local_user_sid(name);
  if (!sid) return std::nullopt;
  return sid_text(sid->data());
}

std::optional<std::string> Accounts::profile_folder(std::string_view sid) {
  if (!is_sid_text(sid)) return std::nullopt;
  const auto wide_sid = to_wide(sid);
  if (!wide_sid) return std::nullopt;
  const std::wstring path = kProfileList + *wide_sid;
  UniqueKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      key.put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // RegGetValueW expands a REG_EXPAND_SZ value ("%SystemDrive%\Users\...").
  const DWORD types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ;
  DWORD size = 0;
  if (::RegGetValueW(key.get(), nullptr, L"ProfileImagePath", types, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0) {
    return std::nullopt;
  }
  std::wstring folder(size / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(key.get(), nullptr, L"ProfileImagePath", types, nullptr, folder.data(),
                     &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  folder.resize(wcsnlen(folder.c_str(), folder.size()));
  if (folder.empty()) return std::nullopt;
  return to_utf8(folder);
}

AccountResult Accounts::delete_profile(std::string_view sid) {
  if (!is_sid_text(sid)) return invalid_text();
  const auto wide_sid = to_wide(sid);
  if (!wide_sid) return invalid_text();
  if (::DeleteProfileW(wide_sid->c_str(), nullptr, nullptr)) return {};
  return result_of(::GetLastError());
}

}  // namespace win32

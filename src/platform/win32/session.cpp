/*
 * Answers the SID of the user the process runs as, locks the workstation and changes two desktop
 * settings. The methods share no state and need no order.
 */
#include "platform/win32/session.h"

#include <windows.h>

#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

// Stores the change in the user's profile and broadcasts it to running windows; without the first
// flag it would not outlast the session.
constexpr UINT kUpdateAndAnnounce = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;

struct LocalDeleter {
  void operator()(void* p) const noexcept { ::LocalFree(p); }
};

}  // namespace

std::optional<std::string> Session::user_sid() {
  UniqueKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return std::nullopt;
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  // `user->User.Sid` points into this buffer, so it must live until the SID is converted.
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::nullopt;
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* raw = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &raw)) return std::nullopt;
  const std::unique_ptr<wchar_t, LocalDeleter> text(raw);
  return to_utf8(text.get());
}

// True means that locking was started, not that it is finished.
bool Session::lock_workstation() { return ::LockWorkStation() != FALSE; }

bool Session::remove_wallpaper() {
  wchar_t none[] = L"";
  return ::SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, none, kUpdateAndAnnounce) != FALSE;
}

bool Session::set_mouse_parameters(const std::array<int, 3>& values) {
  // SystemParametersInfoW takes a non-const pointer, so the const values are copied.
  int parameters[3] = {values[0], values[1], values[2]};
  return ::SystemParametersInfoW(SPI_SETMOUSE, 0, parameters, kUpdateAndAnnounce) != FALSE;
}

}  // namespace win32

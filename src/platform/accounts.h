#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret.h"

namespace platform {

// Windows status codes of the account calls that callers tell apart.
inline constexpr std::uint32_t NERR_UserExists = 2224;
inline constexpr std::uint32_t NERR_UserNotFound = 2221;
inline constexpr std::uint32_t NERR_PasswordTooShort = 2245;

// The answer of an account call: Windows' status code and its text for it, in Windows' display
// language as Windows gives it.
struct AccountResult {
  std::uint32_t code = 0;  // 0: done
  std::string message;

  [[nodiscard]] bool ok() const noexcept { return code == 0; }
};

struct UserInfo {
  AccountResult result;
  // When the account last signed in, in seconds since 1970-01-01 UTC; 0: never.
  std::uint32_t last_logon = 0;
};

// The local accounts of the computer (the account interface of NetUserAdd and its kin) and
// their profiles. Accounts are named without a domain and always mean the local computer's.
class Accounts {
 public:
  virtual ~Accounts() = default;
  // NetUserAdd: an enabled standard user with `password` and the comment; the password is
  // handed to Windows in memory and goes nowhere else.
  [[nodiscard]] virtual AccountResult add_user(std::string_view name, const SecretText& password,
                                               std::string_view comment) = 0;
  // NetLocalGroupAddMembers: makes the account a member of the built-in Users group, found by
  // its well-known SID whatever its name in the display language. Already a member is done.
  [[nodiscard]] virtual AccountResult add_to_users_group(std::string_view name) = 0;
  // NetUserDel.
  [[nodiscard]] virtual AccountResult delete_user(std::string_view name) = 0;
  // NetUserGetInfo at level 11; NERR_UserNotFound for an account that does not exist.
  [[nodiscard]] virtual UserInfo get_user_info(std::string_view name) = 0;
  // The SID of the local account, as text ("S-1-5-21-..."); absent when there is none.
  [[nodiscard]] virtual std::optional<std::string> local_account_sid(std::string_view name) = 0;
  // The profile folder Windows keeps for the SID; absent while it has none (an account that
  // never signed in).
  [[nodiscard]] virtual std::optional<std::string> profile_folder(std::string_view sid) = 0;
  // DeleteProfileW: the profile of the SID, its folder and its registry entries.
  [[nodiscard]] virtual AccountResult delete_profile(std::string_view sid) = 0;
};

}  // namespace platform

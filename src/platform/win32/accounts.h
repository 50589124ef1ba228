#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/accounts.h"

namespace win32 {

// Local accounts through the network management API (NetUserAdd and its kin) and profiles
// through the user-environment API. Messages come from netmsg.dll for its codes and from the
// system otherwise, in Windows' display language.
class Accounts final : public platform::Accounts {
 public:
  [[nodiscard]] platform::AccountResult add_user(std::string_view name,
                                                 const platform::SecretText& password,
                                                 std::string_view comment) override;
  [[nodiscard]] platform::AccountResult add_to_users_group(std::string_view name) override;
  [[nodiscard]] platform::AccountResult delete_user(std::string_view name) override;
  [[nodiscard]] platform::UserInfo get_user_info(std::string_view name) override;
  [[nodiscard]] std::optional<std::string> local_account_sid(std::string_view name) override;
  [[nodiscard]] std::optional<std::string> profile_folder(std::string_view sid) override;
  [[nodiscard]] platform::AccountResult delete_profile(std::string_view sid) override;
};

}  // namespace win32

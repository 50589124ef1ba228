#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/accounts.h"
#include "platform/session.h"
#include "platform/shortcuts.h"
#include "platform/sim/parts.h"

namespace sim {

// The account calls on the accounts table. Each takes the latency set for its function name
// ("NetUserAdd", "NetUserDel", ...) in simulated time.
class SimAccounts final : public platform::Accounts {
 public:
  explicit SimAccounts(Parts& parts) : parts_(parts) {}

  [[nodiscard]] platform::AccountResult add_user(std::string_view name,
                                                 const platform::SecretText& password,
                                                 std::string_view comment) override;
  [[nodiscard]] platform::AccountResult add_to_users_group(std::string_view name) override;
  [[nodiscard]] platform::AccountResult delete_user(std::string_view name) override;
  [[nodiscard]] platform::UserInfo get_user_info(std::string_view name) override;
  [[nodiscard]] std::optional<std::string> local_account_sid(std::string_view name) override;
  [[nodiscard]] std::optional<std::string> profile_folder(std::string_view sid) override;
  [[nodiscard]] platform::AccountResult delete_profile(std::string_view sid) override;

 private:
  [[nodiscard]] platform::AccountResult answer(std::uint32_t code) const;
  void take_time(std::string_view function) const;

  Parts& parts_;
};

// The console session: its user, the lock screen and the desktop settings, which land in the
// user's registry hive as Windows writes them.
class SimSession final : public platform::Session {
 public:
  explicit SimSession(Parts& parts) : parts_(parts) {}

  [[nodiscard]] std::optional<std::string> user_sid() override;
  bool lock_workstation() override;
  bool remove_wallpaper() override;
  bool set_mouse_parameters(const std::array<int, 3>& values) override;

 private:
  Parts& parts_;
};

// Shell links as small JSON files in the sandbox, under the folder permissions.
class SimShortcuts final : public platform::Shortcuts {
 public:
  explicit SimShortcuts(Parts& parts) : parts_(parts) {}

  [[nodiscard]] platform::ShortcutResult save_shortcut(std::string_view link_path,
                                                       const platform::Shortcut& shortcut) override;
  [[nodiscard]] std::optional<platform::Shortcut> read_shortcut(
      std::string_view link_path) override;

 private:
  Parts& parts_;
};

// Signs `name` in at the console with its password, as the lock screen does: the first sign-in
// makes the account's profile folder (C:\Users\{name}, or C:\Users\{name}.{computer} when that
// folder is taken). False for an unknown account or a wrong password.
bool sign_in(Parts& parts, std::string_view name, std::string_view password);
// Ends the account's session; the console user stays as it is.
void sign_out(Parts& parts, std::string_view name);

}  // namespace sim

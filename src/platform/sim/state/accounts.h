#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The domain part of every local account's SID on the simulated PC.
inline constexpr std::string_view kMachineSid = "S-1-5-21-3623811015-3361044348-30300820";
inline constexpr std::uint32_t kFirstUserRid = 1001;

struct Account {
  std::string name;
  std::uint32_t rid = 0;
  std::string comment;
  // The password as crypt(3) keeps it (salt and digest); empty for an account without one.
  std::string password_hash;
  bool admin = false;            // a member of Administrators
  bool users_member = false;     // a member of Users
  std::uint32_t last_logon = 0;  // seconds since 1970-01-01 UTC; 0: never

  [[nodiscard]] std::string sid() const;
  bool operator==(const Account&) const = default;
};

// A user profile: its folder, kept by the SID of its account. It outlives the account until it
// is deleted itself, as on Windows.
struct Profile {
  std::string sid;
  std::string folder;

  bool operator==(const Profile&) const = default;
};

// The local accounts, their profiles and the sessions on the simulated PC: who is signed in at
// the console, which accounts still have a session, and how often the workstation was locked.
// Account names and SIDs compare case-insensitively. Guards itself.
class AccountTable {
 public:
  // The console user "gamer": an administrator with its profile, signed in.
  AccountTable();

  [[nodiscard]] std::optional<Account> find(std::string_view name) const;
  [[nodiscard]] std::optional<Account> find_sid(std::string_view sid) const;
  [[nodiscard]] std::vector<Account> all() const;
  // False when the name is taken; the account gets the next free RID.
  bool add(Account account);
  bool remove(std::string_view name);
  // Changes the stored account of the same name; false when there is none.
  bool update(const Account& account);

  [[nodiscard]] std::optional<std::string> profile_folder(std::string_view sid) const;
  void set_profile(Profile profile);
  bool remove_profile(std::string_view sid);
  // Whether any profile lives in the folder.
  [[nodiscard]] bool profile_uses(std::string_view folder) const;

  [[nodiscard]] std::string console_user() const;
  // Signs the account in at the console; its earlier session, if any, goes on. Sessions are
  // kept by SID, so they outlive a deleted account as its loaded profile does on Windows.
  void set_console_user(const Account& account);
  [[nodiscard]] bool has_session(std::string_view sid) const;
  void end_session(std::string_view sid);

  [[nodiscard]] int locks() const;
  void count_lock();

  // The shortest password the account policy allows; 0 (no minimum) as on a stock PC.
  [[nodiscard]] std::size_t minimum_password_length() const;
  void set_minimum_password_length(std::size_t length);

  // The whole table, for the machine's state file.
  struct Snapshot {
    std::vector<Account> accounts;
    std::vector<Profile> profiles;
    std::string console_user;
    std::vector<std::string> sessions;  // SIDs
    std::uint32_t next_rid = kFirstUserRid;
  };
  [[nodiscard]] Snapshot snapshot() const;
  void replace(Snapshot snapshot);

 private:
  mutable std::mutex mutex_;  // guards the members below
  std::vector<Account> accounts_;
  std::vector<Profile> profiles_;
  std::string console_user_;
  std::vector<std::string> sessions_;  // SIDs
  std::uint32_t next_rid_ = kFirstUserRid;
  int locks_ = 0;
  std::size_t minimum_password_length_ = 0;
};

}  // namespace sim

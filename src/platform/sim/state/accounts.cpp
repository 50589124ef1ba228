/*
 * Holds accounts, profiles and sessions in plain vectors behind one mutex and searches them from
 * front to back. Lookups return copies, so a caller edits its copy and hands it back through
 * update. Profiles and sessions point to an account by SID text, not by reference, which lets them
 * remain when the account is removed. The mutex is not recursive, so a method that holds it must
 * not call another one that locks.
 */
#include "platform/sim/state/accounts.h"

#include <algorithm>
#include <chrono>

#include "platform/sim/state/virtual_clock.h"
#include "platform/sim/state/windows_layout.h"
#include "platform/sim/text.h"

namespace sim {
namespace {

// Drops the fraction of a second; 32 unsigned bits hold times up to the year 2106.
std::uint32_t seconds_of(std::chrono::system_clock::time_point time) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count());
}

}  // namespace

// Built from the RID on each call: RID 1001 gives the machine SID followed by "-1001". Changing an
// account's RID therefore cuts it off from its profile and session.
std::string Account::sid() const { return std::string(kMachineSid) + "-" + std::to_string(rid); }

// Members are initialised in the order the class declares them, so accounts_ must stay declared
// before profiles_ and sessions_, which read its first entry. RID 1001 is taken here, so the
// counter starts at 1002.
AccountTable::AccountTable()
    : accounts_{{.name = std::string(kUserName),
                 .rid = kFirstUserRid,
                 .admin = true,
                 .users_member = true,
                 .last_logon = seconds_of(VirtualClock::start_wall_time())}},
      profiles_{{accounts_.front().sid(), std::string(kUserProfile)}},
      console_user_(kUserName),
      sessions_{accounts_.front().sid()},
      next_rid_(kFirstUserRid + 1) {}

std::optional<Account> AccountTable::find(std::string_view name) const {
  std::lock_guard guard(mutex_);
  for (const auto& account : accounts_) {
    if (iequals(account.name, name)) return account;
  }
  return std::nullopt;
}

std::optional<Account> AccountTable::find_sid(std::string_view sid) const {
  std::lock_guard guard(mutex_);
  for (const auto& account : accounts_) {
    if (iequals(account.sid(), sid)) return account;
  }
  return std::nullopt;
}

std::vector<Account> AccountTable::all() const {
  std::lock_guard guard(mutex_);
  return accounts_;
}

bool AccountTable::add(Account account) {
  std::lock_guard guard(mutex_);
  for (const auto& existing : accounts_) {
    if (iequals(existing.name, account.name)) return false;
  }
  // Overwrites the RID the caller passed. The counter does not go back on removal: after 1002 is
  // removed the next account gets 1003, so it cannot pick up the old one's profile or session.
  account.rid = next_rid_++;
  accounts_.push_back(std::move(account));
  return true;
}

bool AccountTable::remove(std::string_view name) {
  std::lock_guard guard(mutex_);
  return std::erase_if(accounts_, [&](const Account& a) { return iequals(a.name, name); }) > 0;
}

bool AccountTable::update(const Account& account) {
  std::lock_guard guard(mutex_);
  for (auto& existing : accounts_) {
    if (iequals(existing.name, account.name)) {
      // Replaces the whole record, RID included, so start from a copy that find returned; a field
      // left at its default would wipe the stored one. The name is the search key, so only its
      // letter case can change here.
      existing = account;
      return true;
    }
  }
  return false;
}

std::optional<std::string> AccountTable::profile_folder(std::string_view sid) const {
  std::lock_guard guard(mutex_);
  for (const auto& profile : profiles_) {
    if (iequals(profile.sid, sid)) return profile.folder;
  }
  return std::nullopt;
}

void AccountTable::set_profile(Profile profile) {
  std::lock_guard guard(mutex_);
  // Removing the old row first keeps one profile per SID, as profile_folder returns the first
  // match.
  std::erase_if(profiles_, [&](const Profile& p) { return iequals(p.sid, profile.sid); });
  profiles_.push_back(std::move(profile));
}

bool AccountTable::remove_profile(std::string_view sid) {
  std::lock_guard guard(mutex_);
  return std::erase_if(profiles_, [&](const Profile& p) { return iequals(p.sid, sid); }) > 0;
}

bool AccountTable::profile_uses(std::string_view folder) const {
  std::lock_guard guard(mutex_);
  return std::any_of(profiles_.begin(), profiles_.end(),
                     [&](const Profile& p) { return iequals(p.folder, folder); });
}

std::string AccountTable::console_user() const {
  std::lock_guard guard(mutex_);
  return console_user_;
}

void AccountTable::set_console_user(const Account& account) {
  const std::string sid = account.sid();
  std::lock_guard guard(mutex_);
  console_user_ = account.name;
  // Signing in again adds no second entry, and the sessions of other accounts stay open when the
  // console changes hands.
  const bool known = std::any_of(sessions_.begin(), sessions_.end(),
                                 [&](const std::string& s) { return iequals(s, sid); });
  if (!known) sessions_.push_back(sid);
}

bool AccountTable::has_session(std::string_view sid) const {
  std::lock_guard guard(mutex_);
  return std::any_of(sessions_.begin(), sessions_.end(),
                     [&](const std::string& s) { return iequals(s, sid); });
}

void AccountTable::end_session(std::string_view sid) {
  std::lock_guard guard(mutex_);
  // The console user's name is not cleared, even when the session that ends is its own.
  std::erase_if(sessions_, [&](const std::string& s) { return iequals(s, sid); });
}

int AccountTable::locks() const {
  std::lock_guard guard(mutex_);
  return locks_;
}

void AccountTable::count_lock() {
  std::lock_guard guard(mutex_);
  ++locks_;
}

std::size_t AccountTable::minimum_password_length() const {
  std::lock_guard guard(mutex_);
  return minimum_password_length_;
}

void AccountTable::set_minimum_password_length(std::size_t length) {
  std::lock_guard guard(mutex_);
  minimum_password_length_ = length;
}

AccountTable::Snapshot AccountTable::snapshot() const {
  std::lock_guard guard(mutex_);
  // One lock covers all five copies; separate getter calls could mix states from before and after
  // a change.
  return {accounts_, profiles_, console_user_, sessions_, next_rid_};
}

// The lock count and the minimum password length are not in the snapshot and keep their present
// values.
void AccountTable::replace(Snapshot snapshot) {
  std::lock_guard guard(mutex_);
  accounts_ = std::move(snapshot.accounts);
  profiles_ = std::move(snapshot.profiles);
  console_user_ = std::move(snapshot.console_user);
  sessions_ = std::move(snapshot.sessions);
  next_rid_ = snapshot.next_rid;
}

}  // namespace sim

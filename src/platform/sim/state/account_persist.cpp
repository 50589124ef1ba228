/*
 * Turns the account table into JSON and rebuilds it from JSON. Saving works from one snapshot, so
 * accounts, profiles and sessions belong to the same moment. Loading fills a new Snapshot entry by
 * entry and swaps it in with a single replace, so other callers never see a half-loaded table. The
 * environment is set last, because it depends on the console user just loaded.
 */
#include "platform/sim/state/account_persist.h"

#include <nlohmann/json.hpp>

#include "platform/sim/parts.h"

namespace sim {
namespace {

using nlohmann::json;

// A missing key or a value of another type reads as an empty string, so one bad field does not
// throw or cost the whole row.
std::string text_of(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Negative and fractional numbers are not unsigned in the JSON library, so they read as 0, like a
// missing key.
std::uint32_t number_of(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint32_t>() : 0;
}

bool flag_of(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

json accounts_json(const Parts& parts) {
  const auto table = parts.accounts.snapshot();
  json accounts = json::array();
  for (const auto& account : table.accounts) {
    accounts.push_back({{"name", account.name},
                        {"rid", account.rid},
                        {"comment", account.comment},
                        {"password_hash", account.password_hash},
                        {"admin", account.admin},
                        {"users_member", account.users_member},
                        {"last_logon", account.last_logon}});
  }
  json profiles = json::array();
  for (const auto& profile : table.profiles) {
    profiles.push_back({{"sid", profile.sid}, {"folder", profile.folder}});
  }
  return {{"accounts", std::move(accounts)},
          {"profiles", std::move(profiles)},
          {"console_user", table.console_user},
          {"sessions", table.sessions},
          {"next_rid", table.next_rid}};
}

void apply_accounts(const json& state, Parts& parts) {
  if (!state.is_object()) return;
  const auto accounts = state.find("accounts");
  const auto profiles = state.find("profiles");
  const auto sessions = state.find("sessions");
  // The three arrays are required together: if one is missing, the present table stays whole. The
  // console user and the RID counter have fallbacks instead.
  if (accounts == state.end() || !accounts->is_array() || profiles == state.end() ||
      !profiles->is_array() || sessions == state.end() || !sessions->is_array()) {
    return;
  }
  AccountTable::Snapshot table;
  for (const auto& entry : *accounts) {
    // The name is what find, add and update look accounts up by, so an entry without one is
    // dropped.
    if (!entry.is_object() || text_of(entry, "name").empty()) continue;
    table.accounts.push_back({.name = text_of(entry, "name"),
                              .rid = number_of(entry, "rid"),
                              .comment = text_of(entry, "comment"),
                              .password_hash = text_of(entry, "password_hash"),
                              .admin = flag_of(entry, "admin"),
                              .users_member = flag_of(entry, "users_member"),
                              .last_logon = number_of(entry, "last_logon")});
  }
  for (const auto& entry : *profiles) {
    if (entry.is_object())
      table.profiles.push_back({text_of(entry, "sid"), text_of(entry, "folder")});
  }
  for (const auto& name : *sessions) {
    if (name.is_string()) table.sessions.push_back(name.get<std::string>());
  }
  table.console_user = text_of(state, "console_user");
  // A missing counter reads as 0 and becomes 1001, while a saved 1005 stays 1005.
  table.next_rid = std::max(number_of(state, "next_rid"), kFirstUserRid);
  parts.accounts.replace(std::move(table));

  // These lookups must follow replace, since they read the new table. Without an account or a
  // profile folder for the console user, the earlier environment stays.
  const auto user = parts.accounts.find(parts.accounts.console_user());
  const auto folder = user ? parts.accounts.profile_folder(user->sid()) : std::nullopt;
  if (user && folder) parts.set_environment(Environment(user->name, *folder));
}

}  // namespace sim

#include "platform/sim/state/access_rules.h"

#include <array>

#include "platform/sim/text.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegStatus;

const std::array<AccessRule, 4>& stock_rows() {
  static const std::array<AccessRule, 4> rows = {{
      {Hive::local_machine, "", false, true},
      {Hive::current_user, R"(Software\Policies)", false, true},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger)", true, true},
      {Hive::local_machine, "BCD00000000", true, true},
  }};
  return rows;
}

std::string normalised(std::string_view path) {
  std::string out;
  for (const auto& part : key_components(path)) {
    if (!out.empty()) out.push_back('\\');
    out += to_lower(part);
  }
  return out;
}

// `path` is `prefix` or a key below it.
bool is_within(std::string_view path, std::string_view prefix) {
  const std::string p = normalised(path);
  const std::string q = normalised(prefix);
  if (q.empty()) return true;
  return p == q || (p.size() > q.size() && p.starts_with(q) && p[q.size()] == '\\');
}

}  // namespace

void AccessRules::add(AccessRule rule) {
  std::lock_guard guard(mutex_);
  added_.push_back(std::move(rule));
}

std::vector<AccessRule> AccessRules::added_rows() const {
  std::lock_guard guard(mutex_);
  return added_;
}

void AccessRules::replace_added_rows(std::vector<AccessRule> rows) {
  std::lock_guard guard(mutex_);
  added_ = std::move(rows);
}

std::vector<AccessRule> AccessRules::all_rows() const {
  std::vector<AccessRule> rows(stock_rows().begin(), stock_rows().end());
  std::lock_guard guard(mutex_);
  rows.insert(rows.end(), added_.begin(), added_.end());
  return rows;
}

bool AccessRules::may_read(Hive hive, std::string_view path, bool admin) const {
  if (admin) return true;
  for (const auto& row : all_rows()) {
    if (row.hive == hive && row.admin_to_read && is_within(path, row.prefix)) return false;
  }
  return true;
}

bool AccessRules::may_write(Hive hive, std::string_view path, bool admin) const {
  if (admin) return true;
  for (const auto& row : all_rows()) {
    if (row.hive == hive && row.admin_to_write && is_within(path, row.prefix)) return false;
  }
  return true;
}

bool AccessRules::may_write_tree(Hive hive, std::string_view path, bool admin) const {
  if (admin) return true;
  for (const auto& row : all_rows()) {
    if (row.hive == hive && row.admin_to_write &&
        (is_within(path, row.prefix) || is_within(row.prefix, path))) {
      return false;
    }
  }
  return true;
}

GuardedRegistry::GuardedRegistry(RegistryStore& store, const AccessRules& rules,
                                 std::function<bool()> is_admin)
    : store_(store), rules_(rules), is_admin_(std::move(is_admin)) {}

RegStatus GuardedRegistry::open_status(Hive hive, std::string_view path, bool for_write) const {
  if (!store_.key_exists(hive, path)) return RegStatus::not_found;
  const bool admin = is_admin_();
  const bool allowed =
      for_write ? rules_.may_write(hive, path, admin) : rules_.may_read(hive, path, admin);
  return allowed ? RegStatus::ok : RegStatus::access_denied;
}

platform::RegResult<platform::RegValue> GuardedRegistry::read(Hive hive, std::string_view path,
                                                              std::string_view name) {
  if (const auto status = open_status(hive, path, false); status != RegStatus::ok) {
    return {status, {}};
  }
  return store_.read(hive, path, name);
}

RegStatus GuardedRegistry::write(Hive hive, std::string_view path, std::string_view name,
                                 const platform::RegValue& value) {
  if (!rules_.may_write(hive, path, is_admin_())) return RegStatus::access_denied;
  return store_.write(hive, path, name, value);
}

RegStatus GuardedRegistry::create_key(Hive hive, std::string_view path) {
  if (!rules_.may_write(hive, path, is_admin_())) return RegStatus::access_denied;
  return store_.create_key(hive, path);
}

RegStatus GuardedRegistry::write_existing(Hive hive, std::string_view path, std::string_view name,
                                          const platform::RegValue& value) {
  if (const auto status = open_status(hive, path, true); status != RegStatus::ok) return status;
  return store_.write_existing(hive, path, name, value);
}

RegStatus GuardedRegistry::delete_value(Hive hive, std::string_view path, std::string_view name) {
  if (const auto status = open_status(hive, path, true); status != RegStatus::ok) return status;
  return store_.delete_value(hive, path, name);
}

RegStatus GuardedRegistry::delete_tree(Hive hive, std::string_view path) {
  if (!store_.key_exists(hive, path)) return RegStatus::not_found;
  if (!rules_.may_write_tree(hive, path, is_admin_())) return RegStatus::access_denied;
  return store_.delete_tree(hive, path);
}

platform::RegResult<std::vector<std::string>> GuardedRegistry::subkeys(Hive hive,
                                                                       std::string_view path) {
  if (const auto status = open_status(hive, path, false); status != RegStatus::ok) {
    return {status, {}};
  }
  return store_.subkeys(hive, path);
}

platform::RegResult<std::vector<platform::NamedRegValue>> GuardedRegistry::values(
    Hive hive, std::string_view path) {
  if (const auto status = open_status(hive, path, false); status != RegStatus::ok) {
    return {status, {}};
  }
  return store_.values(hive, path);
}

}  // namespace sim

#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/sim/state/sim_registry.h"

namespace sim {

// Who may touch the keys at and below `prefix` (empty: the whole hive).
struct AccessRule {
  platform::Hive hive = platform::Hive::local_machine;
  std::string prefix;
  bool admin_to_read = false;
  bool admin_to_write = true;

  bool operator==(const AccessRule&) const = default;
};

// The stock rows (a standard user may not write HKLM or HKCU\Software\Policies) plus rows that
// fixtures add.
class AccessRules {
 public:
  void add(AccessRule rule);
  [[nodiscard]] std::vector<AccessRule> added_rows() const;
  void replace_added_rows(std::vector<AccessRule> rows);

  [[nodiscard]] bool may_read(platform::Hive hive, std::string_view path, bool admin) const;
  [[nodiscard]] bool may_write(platform::Hive hive, std::string_view path, bool admin) const;
  // Writing a whole tree also needs the rights of every rule for a key inside it.
  [[nodiscard]] bool may_write_tree(platform::Hive hive, std::string_view path, bool admin) const;

 private:
  [[nodiscard]] std::vector<AccessRule> all_rows() const;

  mutable std::mutex mutex_;  // guards added_
  std::vector<AccessRule> added_;
};

// The registry as one caller sees it: the store behind the access rules, for the identity that
// `is_admin` answers at the moment of each call.
class GuardedRegistry final : public platform::Registry {
 public:
  GuardedRegistry(RegistryStore& store, const AccessRules& rules, std::function<bool()> is_admin);

  [[nodiscard]] platform::RegResult<platform::RegValue> read(platform::Hive hive,
                                                             std::string_view path,
                                                             std::string_view name) override;
  [[nodiscard]] platform::RegStatus write(platform::Hive hive, std::string_view path,
                                          std::string_view name,
                                          const platform::RegValue& value) override;
  [[nodiscard]] platform::RegStatus write_existing(platform::Hive hive, std::string_view path,
                                                   std::string_view name,
                                                   const platform::RegValue& value) override;
  [[nodiscard]] platform::RegStatus delete_value(platform::Hive hive, std::string_view path,
                                                 std::string_view name) override;
  [[nodiscard]] platform::RegStatus delete_tree(platform::Hive hive,
                                                std::string_view path) override;
  [[nodiscard]] platform::RegResult<std::vector<std::string>> subkeys(
      platform::Hive hive, std::string_view path) override;
  [[nodiscard]] platform::RegResult<std::vector<platform::NamedRegValue>> values(
      platform::Hive hive, std::string_view path) override;

  [[nodiscard]] platform::RegStatus create_key(platform::Hive hive, std::string_view path);

 private:
  // not_found or access_denied for an existing key the caller may not open, else ok.
  [[nodiscard]] platform::RegStatus open_status(platform::Hive hive, std::string_view path,
                                                bool for_write) const;

  RegistryStore& store_;
  const AccessRules& rules_;
  std::function<bool()> is_admin_;
};

}  // namespace sim

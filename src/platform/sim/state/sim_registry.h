#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace sim {

// A key with everything below it, as plain data (persistence, fixtures).
struct RegKeyData {
  std::string name;
  std::vector<platform::NamedRegValue> values;
  std::vector<RegKeyData> keys;
};

inline constexpr std::array<platform::Hive, 4> kAllHives = {
    platform::Hive::local_machine, platform::Hive::current_user, platform::Hive::users,
    platform::Hive::classes_root};

// The registry itself, without any access rule: names compare case-insensitively and keep
// the case they were created with; the default value of a key has the empty name.
class RegistryStore final : public platform::Registry {
 public:
  RegistryStore();
  ~RegistryStore() override;
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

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

  // Creates the key and its missing parents, without any value.
  [[nodiscard]] platform::RegStatus create_key(platform::Hive hive, std::string_view path);
  [[nodiscard]] bool key_exists(platform::Hive hive, std::string_view path) const;
  [[nodiscard]] RegKeyData export_hive(platform::Hive hive) const;
  // Replaces the whole hive; the root's own name is ignored.
  void import_hive(platform::Hive hive, const RegKeyData& root);

 private:
  struct Key {
    std::string name;
    std::vector<platform::NamedRegValue> values;
    std::map<std::string, std::unique_ptr<Key>> keys;  // by lower-case name
  };

  [[nodiscard]] const Key* find(platform::Hive hive, std::string_view path) const;
  [[nodiscard]] Key* find(platform::Hive hive, std::string_view path);
  [[nodiscard]] Key& create(platform::Hive hive, std::string_view path);
  static void set_value(Key& key, std::string_view name, const platform::RegValue& value);
  static RegKeyData export_key(const Key& key);
  static void import_key(Key& key, const RegKeyData& data);

  mutable std::mutex mutex_;  // guards roots_ and everything below them
  std::array<Key, kAllHives.size()> roots_;
};

// The components of a key path; empty components (doubled or outer backslashes) are dropped.
[[nodiscard]] std::vector<std::string> key_components(std::string_view path);

}  // namespace sim

#include "platform/sim/state/sim_registry.h"

#include <algorithm>
#include <utility>

#include "platform/sim/text.h"

namespace sim {
namespace {

using platform::Hive;
using platform::NamedRegValue;
using platform::RegResult;
using platform::RegStatus;
using platform::RegValue;

std::size_t hive_index(Hive hive) { return static_cast<std::size_t>(hive); }

template <class Values>
auto find_value(Values& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const NamedRegValue& v) { return iequals(v.name, name); });
}

}  // namespace

std::vector<std::string> key_components(std::string_view path) {
  std::vector<std::string> parts;
  for (auto& part : split(path, '\\')) {
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

RegistryStore::RegistryStore() = default;
RegistryStore::~RegistryStore() = default;

const RegistryStore::Key* RegistryStore::find(Hive hive, std::string_view path) const {
  const Key* key = &roots_[hive_index(hive)];
  for (const auto& part : key_components(path)) {
    const auto it = key->keys.find(to_lower(part));
    if (it == key->keys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

RegistryStore::Key* RegistryStore::find(Hive hive, std::string_view path) {
  return const_cast<Key*>(std::as_const(*this).find(hive, path));
}

RegistryStore::Key& RegistryStore::create(Hive hive, std::string_view path) {
  Key* key = &roots_[hive_index(hive)];
  for (const auto& part : key_components(path)) {
    auto& child = key->keys[to_lower(part)];
    if (!child) {
      child = std::make_unique<Key>();
      child->name = part;
    }
    key = child.get();
  }
  return *key;
}

RegResult<RegValue> RegistryStore::read(Hive hive, std::string_view path, std::string_view name) {
  std::lock_guard guard(mutex_);
  const Key* key = find(hive, path);
  if (!key) return {RegStatus::not_found, {}};
  const auto it = find_value(key->values, name);
  if (it == key->values.end()) return {RegStatus::not_found, {}};
  return {RegStatus::ok, it->value};
}

RegStatus RegistryStore::write(Hive hive, std::string_view path, std::string_view name,
                               const RegValue& value) {
  std::lock_guard guard(mutex_);
  set_value(create(hive, path), name, value);
  return RegStatus::ok;
}

RegStatus RegistryStore::write_existing(Hive hive, std::string_view path, std::string_view name,
                                        const RegValue& value) {
  std::lock_guard guard(mutex_);
  Key* key = find(hive, path);
  if (!key) return RegStatus::not_found;
  set_value(*key, name, value);
  return RegStatus::ok;
}

RegStatus RegistryStore::delete_value(Hive hive, std::string_view path, std::string_view name) {
  std::lock_guard guard(mutex_);
  Key* key = find(hive, path);
  if (!key) return RegStatus::not_found;
  const auto it = find_value(key->values, name);
  if (it != key->values.end()) key->values.erase(it);
  return RegStatus::ok;
}

RegStatus RegistryStore::delete_tree(Hive hive, std::string_view path) {
  auto parts = key_components(path);
  if (parts.empty()) return RegStatus::failed;  // a hive itself cannot be deleted
  const std::string last = to_lower(parts.back());
  parts.pop_back();
  std::string parent_path;
  for (const auto& part : parts) parent_path += part + "\\";

  std::lock_guard guard(mutex_);
  Key* parent = find(hive, parent_path);
  if (!parent || parent->keys.erase(last) == 0) return RegStatus::not_found;
  return RegStatus::ok;
}

RegResult<std::vector<std::string>> RegistryStore::subkeys(Hive hive, std::string_view path) {
  std::lock_guard guard(mutex_);
  const Key* key = find(hive, path);
  if (!key) return {RegStatus::not_found, {}};
  std::vector<std::string> names;
  names.reserve(key->keys.size());
  for (const auto& [lower, child] : key->keys) names.push_back(child->name);
  return {RegStatus::ok, std::move(names)};
}

RegResult<std::vector<NamedRegValue>> RegistryStore::values(Hive hive, std::string_view path) {
  std::lock_guard guard(mutex_);
  const Key* key = find(hive, path);
  if (!key) return {RegStatus::not_found, {}};
  return {RegStatus::ok, key->values};
}

RegStatus RegistryStore::create_key(Hive hive, std::string_view path) {
  std::lock_guard guard(mutex_);
  (void)create(hive, path);
  return RegStatus::ok;
}

bool RegistryStore::key_exists(Hive hive, std::string_view path) const {
  std::lock_guard guard(mutex_);
  return find(hive, path) != nullptr;
}

RegKeyData RegistryStore::export_key(const Key& key) {
  RegKeyData data{key.name, key.values, {}};
  data.keys.reserve(key.keys.size());
  for (const auto& [lower, child] : key.keys) data.keys.push_back(export_key(*child));
  return data;
}

void RegistryStore::set_value(Key& key, std::string_view name, const RegValue& value) {
  const auto it = find_value(key.values, name);
  if (it != key.values.end()) {
    it->value = value;
  } else {
    key.values.push_back({std::string(name), value});
  }
}

void RegistryStore::import_key(Key& key, const RegKeyData& data) {
  for (const auto& value : data.values) set_value(key, value.name, value.value);
  for (const auto& child_data : data.keys) {
    if (child_data.name.empty() || child_data.name.find('\\') != std::string::npos) continue;
    auto& child = key.keys[to_lower(child_data.name)];
    if (!child) {
      child = std::make_unique<Key>();
      child->name = child_data.name;
    }
    import_key(*child, child_data);
  }
}

RegKeyData RegistryStore::export_hive(Hive hive) const {
  std::lock_guard guard(mutex_);
  return export_key(roots_[hive_index(hive)]);
}

void RegistryStore::import_hive(Hive hive, const RegKeyData& root) {
  std::lock_guard guard(mutex_);
  Key& key = roots_[hive_index(hive)];
  key = Key{};
  import_key(key, root);
}

}  // namespace sim

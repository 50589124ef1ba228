/*
 * Turns the simulated machine held in Parts into one JSON object and back, and keeps that object
 * in a file. Saving gathers each part under its own key and loading looks up the same keys, so a
 * key must be renamed on both sides together. The readers here go through field, which answers a
 * missing or mistyped entry with an absent value instead of an exception. Services, restore points
 * and access rules are collected into full lists before they replace the present ones.
 */
#include "platform/sim/state/state_json.h"

#include <array>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/sim/parts.h"
#include "platform/sim/state/account_persist.h"
#include "platform/sim/state/network_persist.h"
#include "platform/sim/state/process_state.h"
#include "platform/sim/text.h"

namespace sim {
namespace {

using nlohmann::json;
using platform::Hive;
using platform::RegType;
using platform::RegValue;

constexpr int kFormat = 1;

// Searched in both directions, by hive_name and hive_of. The names are also the keys in the saved
// file, so a changed name no longer finds what was saved under the former one.
constexpr std::array<std::pair<Hive, std::string_view>, 4> kHiveNames = {{
    {Hive::local_machine, "HKEY_LOCAL_MACHINE"},
    {Hive::current_user, "HKEY_CURRENT_USER"},
    {Hive::users, "HKEY_USERS"},
    {Hive::classes_root, "HKEY_CLASSES_ROOT"},
}};

std::string_view hive_name(Hive hive) {
  for (const auto& [h, name] : kHiveNames) {
    if (h == hive) return name;
  }
  // A hive without a row above gets an empty name, which hive_of does not turn back into a hive.
  return {};
}

std::optional<Hive> hive_of(std::string_view name) {
  for (const auto& [hive, text] : kHiveNames) {
    if (text == name) return hive;
  }
  return std::nullopt;
}

// Reads one member of an object as T without converting between JSON types: the text "1" is no
// number and 1 is no boolean. The result is a copy and does not depend on the object's lifetime.
template <class T>
std::optional<T> field(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // bool comes first because std::is_unsigned_v<bool> is true as well; the unsigned branch would
  // take it and refuse true and false.
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) return it->template get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) return it->template get<std::string>();
  } else if constexpr (std::is_unsigned_v<T>) {
    // The range is checked on the 64-bit value before narrowing: 4294967296 read as a 32-bit
    // number is absent, not 0. Negative and fractional numbers fail the first test.
    if (it->is_number_unsigned() &&
        it->template get<std::uint64_t>() <= std::numeric_limits<T>::max()) {
      return it->template get<T>();
    }
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (it->is_number_integer()) return it->template get<std::int64_t>();
  } else if constexpr (std::is_same_v<T, json>) {
    return *it;
  }
  return std::nullopt;
}

json value_data(const RegValue& value) {
  return std::visit(
      [](const auto& data) -> json {
        using T = std::decay_t<decltype(data)>;
        // Bytes become hex text because value_of reads them back from a string; the plain
        // conversion would give an array of numbers, which it refuses.
        if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          return hex_encode(data);
        } else {
          return data;
        }
      },
      value.data);
}

json key_json(const RegKeyData& key) {
  json values = json::array();
  for (const auto& value : key.values) {
    values.push_back({{"name", value.name},
                      {"type", static_cast<std::uint32_t>(value.value.type)},
                      {"data", value_data(value.value)}});
  }
  json keys = json::array();
  for (const auto& child : key.keys) keys.push_back(key_json(child));
  return {{"name", key.name}, {"values", std::move(values)}, {"keys", std::move(keys)}};
}

// The type code decides which JSON form the data must have. A mismatch, such as a dword with text
// as its data, makes the value absent, and key_of then leaves it out.
std::optional<RegValue> value_of(const json& entry) {
  const auto code = field<std::uint32_t>(entry, "type");
  if (!code) return std::nullopt;
  const auto type = static_cast<RegType>(*code);
  switch (type) {
    case RegType::dword:
      if (const auto v = field<std::uint32_t>(entry, "data")) return RegValue::dword(*v);
      return std::nullopt;
    case RegType::qword:
      if (const auto v = field<std::uint64_t>(entry, "data")) return RegValue::qword(*v);
      return std::nullopt;
    case RegType::sz:
    case RegType::expand_sz:
      if (const auto v = field<std::string>(entry, "data")) return RegValue{type, *v};
      return std::nullopt;
    case RegType::multi_sz: {
      const auto list = field<json>(entry, "data");
      if (!list || !list->is_array()) return std::nullopt;
      std::vector<std::string> items;
      for (const auto& item : *list) {
        // One item that is not a string refuses the whole value rather than shortening the list.
        if (!item.is_string()) return std::nullopt;
        items.push_back(item.get<std::string>());
      }
      return RegValue::multi_sz(std::move(items));
    }
    // Any other type code keeps its number and takes its data as hex text, the form value_data
    // gives to bytes.
    default: {
      const auto text = field<std::string>(entry, "data");
      const auto bytes = text ? hex_decode(*text) : std::nullopt;
      if (!bytes) return std::nullopt;
      return RegValue{type, *bytes};
    }
  }
}

RegKeyData key_of(const json& object) {
  RegKeyData key;
  key.name = field<std::string>(object, "name").value_or("");
  if (const auto values = field<json>(object, "values"); values && values->is_array()) {
    for (const auto& entry : *values) {
      const auto name = field<std::string>(entry, "name");
      const auto value = value_of(entry);
      // Only the presence of the name is tested, so an empty name is kept. An entry without a name
      // or a readable value is dropped and its neighbours stay.
      if (name && value) key.values.push_back({*name, *value});
    }
  }
  if (const auto keys = field<json>(object, "keys"); keys && keys->is_array()) {
    for (const auto& child : *keys) {
      if (child.is_object()) key.keys.push_back(key_of(child));
    }
  }
  return key;
}

json restore_json(const RestoreState& restore) {
  // Made an array at once: with no points it is saved as [] and not as null, which apply_restore
  // would take for a missing list.
  json points = json::array();
  for (const auto& point : restore.points()) {
    // Anything finer than a millisecond is cut off: 1.2345 s after the epoch is saved as 1234.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(point.time.time_since_epoch());
    points.push_back(
        {{"description", point.description}, {"type", point.type}, {"time_ms", ms.count()}});
  }
  return {{"enabled", restore.enabled()}, {"points", std::move(points)}};
}

void apply_restore(const json& object, RestoreState& restore) {
  if (const auto enabled = field<bool>(object, "enabled")) restore.set_enabled(*enabled);
  const auto points = field<json>(object, "points");
  // Without a list the present points stay, while an empty list still reaches replace below. The
  // enabled flag above is applied in either case.
  if (!points || !points->is_array()) return;
  std::vector<RestorePoint> loaded;
  for (const auto& entry : *points) {
    const auto description = field<std::string>(entry, "description");
    const auto type = field<std::string>(entry, "type");
    const auto ms = field<std::int64_t>(entry, "time_ms");
    if (!description || !type || !ms) continue;
    loaded.push_back({*description, *type,
                      std::chrono::system_clock::time_point(
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(
                              std::chrono::milliseconds(*ms)))});
  }
  restore.replace(std::move(loaded));
}

json rules_json(const AccessRules& rules) {
  json rows = json::array();
  for (const auto& rule : rules.added_rows()) {
    rows.push_back({{"hive", hive_name(rule.hive)},
                    {"prefix", rule.prefix},
                    {"admin_to_read", rule.admin_to_read},
                    {"admin_to_write", rule.admin_to_write}});
  }
  return rows;
}

void apply_rules(const json& rows, AccessRules& rules) {
  std::vector<AccessRule> loaded;
  for (const auto& row : rows) {
    const auto hive = field<std::string>(row, "hive");
    const auto prefix = field<std::string>(row, "prefix");
    const auto read = field<bool>(row, "admin_to_read");
    const auto write = field<bool>(row, "admin_to_write");
    // A row counts only when it is complete and its hive name is known; a missing flag is not
    // given a default, which could change who may read or write.
    if (!hive || !hive_of(*hive) || !prefix || !read || !write) continue;
    loaded.push_back({*hive_of(*hive), *prefix, *read, *write});
  }
  rules.replace_added_rows(std::move(loaded));
}

}  // namespace

json state_of(const Parts& parts) {
  json registry = json::object();
  for (const auto hive : kAllHives) {
    registry[std::string(hive_name(hive))] = key_json(parts.store.export_hive(hive));
  }
  const auto version = parts.settings.version();
  return {
      {"format", kFormat},
      {"admin", parts.settings.admin()},
      {"version", {{"major", version.major}, {"minor", version.minor}, {"build", version.build}}},
      {"registry", std::move(registry)},
      {"running_services", parts.services.running_names()},
      {"system_restore", restore_json(parts.restore)},
      {"access_rules", rules_json(parts.rules)},
      {"processes", processes_json(parts)},
      {"network", network_json(parts)},
      {"apps", apps_json(parts)},
      {"accounts", accounts_json(parts)},
  };
}

void apply_state(const json& state, Parts& parts) {
  if (const auto admin = field<bool>(state, "admin")) parts.settings.set_admin(*admin);
  if (const auto version = field<json>(state, "version")) {
    const auto major = field<std::uint32_t>(*version, "major");
    const auto minor = field<std::uint32_t>(*version, "minor");
    const auto build = field<std::uint32_t>(*version, "build");
    // The three numbers are set together or not at all, so the old and the saved version never
    // mix.
    if (major && minor && build) parts.settings.set_version({*major, *minor, *build});
  }
  if (const auto registry = field<json>(state, "registry"); registry && registry->is_object()) {
    for (const auto hive : kAllHives) {
      const auto root = field<json>(*registry, hive_name(hive));
      // Once there is a registry object, every hive is imported: one that is missing from it, or
      // is no object, is given an empty key.
      parts.store.import_hive(hive, root && root->is_object() ? key_of(*root) : RegKeyData{});
    }
  }
  if (const auto running = field<json>(state, "running_services"); running && running->is_array()) {
    std::vector<std::string> names;
    for (const auto& name : *running) {
      if (name.is_string()) names.push_back(name.get<std::string>());
    }
    parts.services.replace(names);
  }
  if (const auto restore = field<json>(state, "system_restore"))
    apply_restore(*restore, parts.restore);
  if (const auto rules = field<json>(state, "access_rules"); rules && rules->is_array()) {
    apply_rules(*rules, parts.rules);
  }
  if (const auto processes = field<json>(state, "processes")) apply_processes(*processes, parts);
  if (const auto network = field<json>(state, "network")) apply_network(*network, parts);
  if (const auto apps = field<json>(state, "apps")) apply_apps(*apps, parts);
  if (const auto accounts = field<json>(state, "accounts")) apply_accounts(*accounts, parts);
}

bool load_state_file(const std::filesystem::path& path, Parts& parts) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last argument turns exceptions off: malformed text gives a discarded value, which is
  // tested before anything is applied.
  const json state = json::parse(text, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return false;
  apply_state(state, parts);
  return true;
}

bool save_state_file(const std::filesystem::path& path, const Parts& parts) {
  const json state = state_of(parts);
  std::error_code ec;
  // The error is not tested here: if the directory cannot be made, opening the temporary file
  // fails and the check after writing returns false.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // Text that is not valid UTF-8 is written with replacement characters; the default handler
    // would throw.
    out << state.dump(1, ' ', false, json::error_handler_t::replace);
    // Closing flushes the buffer, so the test below also sees an error that shows only with the
    // last bytes.
    out.close();
    // The file at path has not been touched at this point and keeps its earlier content.
    if (!out) {
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

}  // namespace sim

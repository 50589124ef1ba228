// reg.exe: adding and deleting keys and values.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegStatus;
using platform::RegType;
using platform::RegValue;

constexpr std::string_view kSuccess = "The operation completed successfully.\r\n";
constexpr std::string_view kAccessDenied = "ERROR: Access is denied.\r\n";
constexpr std::string_view kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\r\n";
constexpr std::string_view kCanceled = "The operation was canceled by the user.\r\n";

Execution error(std::string_view text) { return finished(1, "", std::string(text)); }

// "REG ADD" for "add", as reg names its usage text.
std::string usage_name(std::string_view operation) {
  if (iequals(operation, "add")) return "REG ADD";
  if (iequals(operation, "delete")) return "REG DELETE";
  return "REG";
}

Execution syntax_error(std::string_view operation) {
  return error(fmt::format("ERROR: Invalid syntax.\r\nType \"{} /?\" for usage.\r\n",
                           usage_name(operation)));
}

Execution status_error(RegStatus status) {
  switch (status) {
    case RegStatus::not_found:
      return error(kNotFound);
    case RegStatus::access_denied:
      return error(kAccessDenied);
    default:
      return error("ERROR: The parameter is incorrect.\r\n");
  }
}

struct RootName {
  std::string_view name;
  Hive hive;
};

constexpr std::array<RootName, 8> kRoots = {{
    {"HKLM", Hive::local_machine},
    {"HKEY_LOCAL_MACHINE", Hive::local_machine},
    {"HKCU", Hive::current_user},
    {"HKEY_CURRENT_USER", Hive::current_user},
    {"HKU", Hive::users},
    {"HKEY_USERS", Hive::users},
    {"HKCR", Hive::classes_root},
    {"HKEY_CLASSES_ROOT", Hive::classes_root},
}};

struct TypeName {
  std::string_view name;
  RegType type;
};

constexpr std::array<TypeName, 7> kTypes = {{
    {"REG_SZ", RegType::sz},
    {"REG_EXPAND_SZ", RegType::expand_sz},
    {"REG_MULTI_SZ", RegType::multi_sz},
    {"REG_DWORD", RegType::dword},
    {"REG_QWORD", RegType::qword},
    {"REG_BINARY", RegType::binary},
    {"REG_NONE", RegType::none},
}};

struct KeyName {
  Hive hive;
  std::string path;
  std::string text;  // as given, for prompts
};

std::optional<KeyName> parse_key(std::string_view text) {
  const auto slash = text.find('\\');
  const std::string_view root = text.substr(0, slash);
  std::string path(slash == std::string_view::npos ? "" : text.substr(slash + 1));
  while (path.ends_with('\\')) path.pop_back();
  for (const auto& row : kRoots) {
    if (iequals(row.name, root)) return KeyName{row.hive, path, std::string(text)};
  }
  return std::nullopt;
}

// The switches after the key; each named one at most once.
struct Switches {
  std::optional<std::string> v, t, s, d;
  bool ve = false, va = false, f = false;
};

std::optional<Switches> parse_switches(const std::vector<std::string>& args) {
  Switches sw;
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return std::nullopt;
    const std::string name = to_lower(arg.substr(1));
    const auto take = [&](std::optional<std::string>& slot) {
      if (slot || i + 1 >= args.size()) return false;
      slot = args[++i];
      return true;
    };
    const auto flag = [](bool& slot) { return !std::exchange(slot, true); };
    bool ok = false;
    if (name == "v")
      ok = take(sw.v);
    else if (name == "t")
      ok = take(sw.t);
    else if (name == "s")
      ok = take(sw.s);
    else if (name == "d")
      ok = take(sw.d);
    else if (name == "ve")
      ok = flag(sw.ve);
    else if (name == "va")
      ok = flag(sw.va);
    else if (name == "f")
      ok = flag(sw.f);
    else
      ok = name == "reg:64" || name == "reg:32";
    if (!ok) return std::nullopt;
  }
  if (sw.v && (sw.ve || sw.va)) return std::nullopt;
  if (sw.ve && sw.va) return std::nullopt;
  return sw;
}

template <class T>
std::optional<T> parse_integer(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::string> multi_strings(std::string_view data,
                                       const std::optional<std::string>& sep) {
  std::vector<std::string> items;
  if (data.empty()) return items;
  const std::string separator = sep ? *sep : std::string("\\0");
  std::size_t start = 0;
  while (true) {
    const auto end = data.find(separator, start);
    items.emplace_back(data.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + separator.size();
  }
  if (items.back().empty()) items.pop_back();
  return items;
}

std::optional<RegValue> parse_value(RegType type, const std::string& data,
                                    const std::optional<std::string>& separator) {
  switch (type) {
    case RegType::sz:
      return RegValue::sz(data);
    case RegType::expand_sz:
      return RegValue::expand_sz(data);
    case RegType::multi_sz:
      return RegValue::multi_sz(multi_strings(data, separator));
    case RegType::dword: {
      if (data.empty()) return RegValue::dword(0);
      const auto v = parse_integer<std::uint32_t>(data);
      return v ? std::optional(RegValue::dword(*v)) : std::nullopt;
    }
    case RegType::qword: {
      if (data.empty()) return RegValue::qword(0);
      const auto v = parse_integer<std::uint64_t>(data);
      return v ? std::optional(RegValue::qword(*v)) : std::nullopt;
    }
    case RegType::binary:
    case RegType::none: {
      const auto bytes = hex_decode(data);
      if (!bytes) return std::nullopt;
      return RegValue{type, *bytes};
    }
  }
  return std::nullopt;
}

Execution add(const Session& session, const KeyName& key, const Switches& sw) {
  if (sw.va || (sw.s && (!sw.t || !iequals(*sw.t, "REG_MULTI_SZ")))) return syntax_error("add");
  auto registry = registry_for(session);
  if (!sw.v && !sw.ve) {
    const auto status = registry.create_key(key.hive, key.path);
    return status == RegStatus::ok ? finished(0, std::string(kSuccess)) : status_error(status);
  }
  RegType type = RegType::sz;
  if (sw.t) {
    const auto* row = std::find_if(kTypes.begin(), kTypes.end(),
                                   [&](const TypeName& t) { return iequals(t.name, *sw.t); });
    if (row == kTypes.end()) return syntax_error("add");
    type = row->type;
  }
  const auto value = parse_value(type, sw.d.value_or(""), sw.s);
  if (!value) {
    return error(
        "ERROR: Invalid syntax. Specify valid numeric value.\r\nType \"REG ADD /?\" for "
        "usage.\r\n");
  }
  const std::string name = sw.v.value_or("");
  if (!sw.f && registry.read(key.hive, key.path, name).ok()) {
    return finished(1, fmt::format("Value {} exists, overwrite(Yes/No)? {}",
                                   sw.ve ? "(Default)" : name, kCanceled));
  }
  const auto status = registry.write(key.hive, key.path, name, *value);
  return status == RegStatus::ok ? finished(0, std::string(kSuccess)) : status_error(status);
}

Execution remove_values(GuardedRegistry& registry, const KeyName& key) {
  const auto values = registry.values(key.hive, key.path);
  if (!values.ok()) return status_error(values.status);
  for (const auto& value : values.value) {
    if (const auto status = registry.delete_value(key.hive, key.path, value.name);
        status != RegStatus::ok) {
      return status_error(status);
    }
  }
  return finished(0, std::string(kSuccess));
}

Execution remove(const Session& session, const KeyName& key, const Switches& sw) {
  if (sw.t || sw.s || sw.d) return syntax_error("delete");
  auto registry = registry_for(session);
  const bool whole_key = !sw.v && !sw.ve && !sw.va;
  if (!sw.f) {
    const std::string question =
        whole_key ? fmt::format("Permanently delete the registry key {} (Yes/No)? ", key.text)
        : sw.va
            ? fmt::format("Delete all values under the registry key {} (Yes/No)? ", key.text)
            : fmt::format("Delete the registry value {} (Yes/No)? ", sw.ve ? "(Default)" : *sw.v);
    return finished(1, question + std::string(kCanceled));
  }
  if (whole_key) {
    const auto status = registry.delete_tree(key.hive, key.path);
    return status == RegStatus::ok ? finished(0, std::string(kSuccess)) : status_error(status);
  }
  if (sw.va) return remove_values(registry, key);
  const std::string name = sw.v.value_or("");
  const auto existing = registry.read(key.hive, key.path, name);
  if (existing.status == RegStatus::not_found) return error(kNotFound);
  const auto status = registry.delete_value(key.hive, key.path, name);
  return status == RegStatus::ok ? finished(0, std::string(kSuccess)) : status_error(status);
}

}  // namespace

Execution run_reg(const Session& session, const Invocation& invocation) {
  const auto& args = invocation.args;
  if (args.size() < 2) return syntax_error("");
  const bool adding = iequals(args[1], "add");
  if (!adding && !iequals(args[1], "delete")) return syntax_error("");
  if (args.size() < 3) return syntax_error(args[1]);
  const auto key = parse_key(args[2]);
  if (!key) {
    return error(fmt::format("ERROR: Invalid key name.\r\nType \"{} /?\" for usage.\r\n",
                             usage_name(args[1])));
  }
  const auto switches = parse_switches(args);
  if (!switches) return syntax_error(args[1]);
  return adding ? add(session, *key, *switches) : remove(session, *key, *switches);
}

}  // namespace sim

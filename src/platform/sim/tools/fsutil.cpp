// fsutil.exe behavior: the NTFS behaviours as the FileSystem key's values. Every fsutil
// command needs rights.
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr std::string_view kFileSystemKey = R"(SYSTEM\CurrentControlSet\Control\FileSystem)";
constexpr std::uint32_t kSystemManaged = 0x80000000;
constexpr std::string_view kNeedsRights =
    "The FSUTIL utility requires that you have administrative privileges.\r\n";
constexpr std::string_view kUsage =
    "---- BEHAVIOR Commands Supported ----\r\n\r\nquery         Query the file system "
    "behavior parameters\r\nset           Change the file system behavior parameters\r\n";

// One behaviour: its value, the highest number `set` takes and how a value reads back.
struct Behavior {
  std::string_view name;
  std::string_view value_name;
  std::uint32_t stock;
  std::uint32_t highest;
  std::string (*describe)(std::uint32_t value);
  std::uint32_t (*stored)(std::uint32_t number);
};

std::uint32_t as_given(std::uint32_t number) { return number; }

// 2 and 3 are the system-managed forms of 0 and 1.
std::uint32_t last_access_stored(std::uint32_t number) {
  return number >= 2 ? kSystemManaged | number : number;
}

std::string last_access(std::uint32_t value) {
  const bool system = (value & kSystemManaged) != 0;
  const bool disabled = (value & 1) != 0;
  return fmt::format("DisableLastAccess = {}  ({}, Last Access Time Updates {})\r\n",
                     (system ? 2 : 0) + (disabled ? 1 : 0),
                     system ? "System Managed" : "User Managed", disabled ? "DISABLED" : "ENABLED");
}

std::string delete_notify(std::uint32_t value) {
  const std::string_view state = value != 0
                                     ? "Disallows TRIM operations to be sent to the storage device"
                                     : "Allows TRIM operations to be sent to the storage device";
  return fmt::format("NTFS DisableDeleteNotify = {}  ({})\r\n", value, state);
}

std::string short_names(std::uint32_t value) {
  static constexpr std::array<std::string_view, 4> kStates = {
      "8dot3 name creation on all volumes", "8dot3 name creation disabled on all volumes",
      "Per volume setting - the default",
      "Disable 8dot3 name creation on all volumes except the system volume"};
  return fmt::format("The registry state is: {} ({}).\r\n", value,
                     value < kStates.size() ? kStates[value] : "unknown");
}

std::string paging_file(std::uint32_t value) {
  return fmt::format("EncryptPagingFile = {}  ({})\r\n", value,
                     value != 0 ? "ENABLED" : "DISABLED");
}

constexpr auto kBehaviors = std::to_array<Behavior>({
    {"disablelastaccess", "NtfsDisableLastAccessUpdate", kSystemManaged | 2, 3, last_access,
     last_access_stored},
    {"disabledeletenotify", "DisableDeleteNotification", 0, 1, delete_notify, as_given},
    {"disable8dot3", "NtfsDisable8dot3NameCreation", 2, 3, short_names, as_given},
    {"encryptpagingfile", "NtfsEncryptPagingFile", 0, 1, paging_file, as_given},
});

std::optional<std::uint32_t> parse_number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Execution run_fsutil(const Session& session, const Invocation& invocation) {
  const auto& args = invocation.args;
  if (!session.admin) return finished(1, std::string(kNeedsRights));
  if (args.size() < 4 || !iequals(args[1], "behavior")) return finished(1, std::string(kUsage));
  const Behavior* behavior = nullptr;
  for (const auto& b : kBehaviors) {
    if (iequals(b.name, args[3])) behavior = &b;
  }
  const bool query = iequals(args[2], "query") && args.size() == 4;
  const bool set = iequals(args[2], "set") && args.size() == 5;
  if (!behavior || (!query && !set)) return finished(1, std::string(kUsage));

  auto& store = session.parts.store;
  if (set) {
    const auto number = parse_number(args[4]);
    if (!number || *number > behavior->highest) return finished(1, std::string(kUsage));
    (void)store.write(Hive::local_machine, kFileSystemKey, behavior->value_name,
                      RegValue::dword(behavior->stored(*number)));
  }
  const auto value = store.read(Hive::local_machine, kFileSystemKey, behavior->value_name);
  const std::uint32_t current =
      value.ok() ? value.value.as<std::uint32_t>().value_or(behavior->stock) : behavior->stock;
  return finished(0, behavior->describe(current));
}

}  // namespace sim

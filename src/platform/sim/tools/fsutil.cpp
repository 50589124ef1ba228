// fsutil.exe behavior: the NTFS behaviours as the FileSystem key's values. Every fsutil
// command needs rights.
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"
#include "platform/sim/tools/tool_language.h"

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

// The words of the DisableLastAccess answer in one display language.
struct LastAccessTexts {
  std::string_view system_managed;
  std::string_view user_managed;
  std::string_view updates;  // {} is the state
  std::string_view enabled;
  std::string_view disabled;
  std::string_view separator;  // between who manages and the updates
};

constexpr LastAccessTexts kLastAccessEnglish = {
    "System Managed", "User Managed", "Last Access Time Updates {}", "ENABLED", "DISABLED", ", "};
constexpr LastAccessTexts kLastAccessSpanish = {"Administrado por el sistema",
                                                "Administrado por el usuario",
                                                "Actualizaciones de hora de último acceso {}",
                                                "HABILITADAS",
                                                "DESHABILITADAS",
                                                ", "};
constexpr LastAccessTexts kLastAccessGerman = {"Vom System verwaltet",
                                               "Vom Benutzer verwaltet",
                                               "Updates der letzten Zugriffszeit {}",
                                               "AKTIVIERT",
                                               "DEAKTIVIERT",
                                               ", "};
constexpr LastAccessTexts kLastAccessFrench = {"Géré par le système",
                                               "Géré par l’utilisateur",
                                               "Mises à jour de l’heure du dernier accès {}",
                                               "ACTIVÉES",
                                               "DÉSACTIVÉES",
                                               ", "};
constexpr LastAccessTexts kLastAccessChinese = {
    "托管的系统", "用户管理的系统", "上次访问时间更新{}", "已启用", "已禁用", "，"};
constexpr LastAccessTexts kLastAccessJapanese = {
    "システム管理", "ユーザー管理", "最終アクセス時刻の更新は{}", "有効", "無効", "、"};

constexpr LanguageTable<LastAccessTexts> kLastAccessTexts = {
    &kLastAccessEnglish, &kLastAccessSpanish, &kLastAccessGerman,
    &kLastAccessFrench,  &kLastAccessChinese, &kLastAccessJapanese};

// One behaviour: its value, the highest number `set` takes and how a value reads back.
struct Behavior {
  std::string_view name;
  std::string_view value_name;
  std::uint32_t stock;
  std::uint32_t highest;
  std::string (*describe)(const Session& session, std::uint32_t value);
  std::uint32_t (*stored)(std::uint32_t number);
};

std::uint32_t as_given(std::uint32_t number) { return number; }

// 2 and 3 are the system-managed forms of 0 and 1.
std::uint32_t last_access_stored(std::uint32_t number) {
  return number >= 2 ? kSystemManaged | number : number;
}

std::string last_access(const Session& session, std::uint32_t value) {
  const auto& texts =
      texts_for(session, "fsutil behavior query DisableLastAccess", kLastAccessTexts);
  const bool system = (value & kSystemManaged) != 0;
  const bool disabled = (value & 1) != 0;
  return fmt::format(
      "DisableLastAccess = {}  ({}{}{})\r\n", (system ? 2 : 0) + (disabled ? 1 : 0),
      system ? texts.system_managed : texts.user_managed, texts.separator,
      fmt::format(fmt::runtime(texts.updates), disabled ? texts.disabled : texts.enabled));
}

// The simulator words the other behaviours in English only.
void note_english_only(const Session& session, std::string_view behavior) {
  if (display_language(session) != ToolLanguage::english) {
    note_language_fallback(session, fmt::format("fsutil behavior {}", behavior));
  }
}

std::string delete_notify(const Session& session, std::uint32_t value) {
  note_english_only(session, "DisableDeleteNotify");
  const std::string_view state = value != 0
                                     ? "Disallows TRIM operations to be sent to the storage device"
                                     : "Allows TRIM operations to be sent to the storage device";
  return fmt::format("NTFS DisableDeleteNotify = {}  ({})\r\n", value, state);
}

std::string short_names(const Session& session, std::uint32_t value) {
  note_english_only(session, "disable8dot3");
  static constexpr std::array<std::string_view, 4> kStates = {
      "8dot3 name creation on all volumes", "8dot3 name creation disabled on all volumes",
      "Per volume setting - the default",
      "Disable 8dot3 name creation on all volumes except the system volume"};
  return fmt::format("The registry state is: {} ({}).\r\n", value,
                     value < kStates.size() ? kStates[value] : "unknown");
}

std::string paging_file(const Session& session, std::uint32_t value) {
  note_english_only(session, "encryptpagingfile");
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
  if (!session.admin) {
    note_english_only(session, "(rights)");
    return finished(1, std::string(kNeedsRights));
  }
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
  return finished(0, to_oem(session, behavior->describe(session, current)));
}

}  // namespace sim

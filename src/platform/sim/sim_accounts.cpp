#include "platform/sim/sim_accounts.h"

#include <array>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/sim/state/password_hash.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/command_line.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

using platform::AccountResult;
using platform::Hive;
using platform::RegValue;

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorPathNotFound = 3;

struct StatusText {
  std::uint32_t code;
  std::string_view english;
  std::string_view spanish;
};

constexpr auto kStatusTexts = std::to_array<StatusText>({
    {kErrorFileNotFound, "The system cannot find the file specified.",
     "El sistema no puede encontrar el archivo especificado."},
    {kErrorPathNotFound, "The system cannot find the path specified.",
     "El sistema no puede encontrar la ruta especificada."},
    {kErrorAccessDenied, "Access is denied.", "Acceso denegado."},
    {kErrorSharingViolation,
     "The process cannot access the file because it is being used by another process.",
     "El proceso no tiene acceso al archivo porque está siendo utilizado por otro proceso."},
    {platform::NERR_UserNotFound, "The user name could not be found.",
     "No se encuentra el nombre de usuario."},
    {platform::NERR_UserExists, "The account already exists.", "La cuenta ya existe."},
    {platform::NERR_PasswordTooShort,
     "The password does not meet the password policy requirements. Check the minimum password "
     "length, password complexity and password history requirements.",
     "La contraseña no cumple los requisitos de la directiva de contraseñas. Compruebe los "
     "requisitos de longitud mínima, complejidad e historial de contraseñas."},
});

std::string status_text(const Parts& parts, std::uint32_t code) {
  const Session session{const_cast<Parts&>(parts), false};
  const auto language = display_language(session);
  const bool spanish = language == ToolLanguage::spanish;
  if (!spanish && language != ToolLanguage::english) note_language_fallback(session, "netapi32");
  for (const auto& row : kStatusTexts) {
    if (row.code == code) return std::string(spanish ? row.spanish : row.english);
  }
  return fmt::format("Error {}.", code);
}

std::uint32_t now_seconds(const Parts& parts) {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        parts.time->clock->wall_now().time_since_epoch())
                                        .count());
}

// A folder for a new profile: the account's name under C:\Users, else with the computer's
// name appended, else numbered, as Windows picks one.
std::string new_profile_folder(Parts& parts, const std::string& name) {
  const std::string base = R"(C:\Users\)" + name;
  const auto taken = [&](const std::string& folder) {
    return parts.files.is_directory(folder) || parts.files.is_file(folder) ||
           parts.accounts.profile_uses(folder);
  };
  if (!taken(base)) return base;
  const std::string computer = parts.environment().get("COMPUTERNAME").value_or("PC");
  std::string folder = base + "." + computer;
  for (int n = 0; taken(folder); ++n) folder = fmt::format("{}.{}.{:03}", base, computer, n);
  return folder;
}

}  // namespace

AccountResult SimAccounts::answer(std::uint32_t code) const {
  if (code == 0) return {};
  return {code, status_text(parts_, code)};
}

void SimAccounts::take_time(std::string_view function) const {
  const auto latency = parts_.settings.latency(program_key(function));
  if (latency.count() > 0) parts_.time->sleeper->sleep_for(latency);
}

AccountResult SimAccounts::add_user(std::string_view name, const platform::SecretText& password,
                                    std::string_view comment) {
  take_time("NetUserAdd");
  if (!parts_.settings.admin()) return answer(kErrorAccessDenied);
  if (parts_.accounts.find(name)) return answer(platform::NERR_UserExists);
  if (password.characters() < parts_.accounts.minimum_password_length()) {
    return answer(platform::NERR_PasswordTooShort);
  }
  Account account{.name = std::string(name),
                  .comment = std::string(comment),
                  .password_hash = hash_password(password.view()),
                  .users_member = true};
  return answer(parts_.accounts.add(std::move(account)) ? 0 : platform::NERR_UserExists);
}

AccountResult SimAccounts::add_to_users_group(std::string_view name) {
  take_time("NetLocalGroupAddMembers");
  if (!parts_.settings.admin()) return answer(kErrorAccessDenied);
  auto account = parts_.accounts.find(name);
  if (!account) return answer(platform::NERR_UserNotFound);
  account->users_member = true;
  (void)parts_.accounts.update(*account);
  return answer(0);
}

AccountResult SimAccounts::delete_user(std::string_view name) {
  take_time("NetUserDel");
  if (!parts_.settings.admin()) return answer(kErrorAccessDenied);
  return answer(parts_.accounts.remove(name) ? 0 : platform::NERR_UserNotFound);
}

platform::UserInfo SimAccounts::get_user_info(std::string_view name) {
  take_time("NetUserGetInfo");
  const auto account = parts_.accounts.find(name);
  if (!account) return {answer(platform::NERR_UserNotFound), 0};
  return {answer(0), account->last_logon};
}

std::optional<std::string> SimAccounts::local_account_sid(std::string_view name) {
  const auto account = parts_.accounts.find(name);
  if (!account) return std::nullopt;
  return account->sid();
}

std::optional<std::string> SimAccounts::profile_folder(std::string_view sid) {
  return parts_.accounts.profile_folder(sid);
}

AccountResult SimAccounts::delete_profile(std::string_view sid) {
  take_time("DeleteProfileW");
  if (!parts_.settings.admin()) return answer(kErrorAccessDenied);
  const auto folder = parts_.accounts.profile_folder(sid);
  if (!folder) return answer(kErrorFileNotFound);
  if (parts_.accounts.has_session(sid)) return answer(kErrorSharingViolation);
  if (parts_.files.is_directory(*folder) && !parts_.files.remove_tree(*folder)) {
    return answer(kErrorSharingViolation);
  }
  (void)parts_.accounts.remove_profile(sid);
  return answer(0);
}

std::optional<std::string> SimSession::user_sid() {
  const auto account = parts_.accounts.find(parts_.accounts.console_user());
  if (!account) return std::nullopt;
  return account->sid();
}

bool SimSession::lock_workstation() {
  parts_.accounts.count_lock();
  return true;
}

bool SimSession::remove_wallpaper() {
  return parts_.store.write(Hive::current_user, R"(Control Panel\Desktop)", "Wallpaper",
                            RegValue::sz("")) == platform::RegStatus::ok;
}

bool SimSession::set_mouse_parameters(const std::array<int, 3>& values) {
  constexpr std::array<std::string_view, 3> kNames = {"MouseThreshold1", "MouseThreshold2",
                                                      "MouseSpeed"};
  bool ok = true;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    ok = parts_.store.write(Hive::current_user, R"(Control Panel\Mouse)", kNames[i],
                            RegValue::sz(std::to_string(values[i]))) == platform::RegStatus::ok &&
         ok;
  }
  return ok;
}

platform::ShortcutResult SimShortcuts::save_shortcut(std::string_view link_path,
                                                     const platform::Shortcut& shortcut) {
  const std::string path = normalise_windows_path(link_path);
  const std::string folder = path.substr(0, path.find_last_of('\\'));
  const auto failed = [&](std::uint32_t code) {
    return platform::ShortcutResult{false, status_text(parts_, code)};
  };
  if (path.empty() || !parts_.files.is_directory(folder)) return failed(kErrorPathNotFound);
  if (!parts_.files.rules().may_change(path, parts_.settings.admin())) {
    return failed(kErrorAccessDenied);
  }
  const nlohmann::json link = {{"shell_link", 1},
                               {"target", shortcut.target},
                               {"arguments", shortcut.arguments},
                               {"working_directory", shortcut.working_directory},
                               {"description", shortcut.description},
                               {"icon_path", shortcut.icon_path},
                               {"icon_index", shortcut.icon_index}};
  if (!parts_.files.write_file(path, link.dump())) return failed(kErrorAccessDenied);
  return {true, {}};
}

std::optional<platform::Shortcut> SimShortcuts::read_shortcut(std::string_view link_path) {
  const auto bytes = parts_.files.read_file(link_path);
  if (!bytes) return std::nullopt;
  const auto link = nlohmann::json::parse(*bytes, nullptr, false);
  if (!link.is_object() || link.value("shell_link", 0) != 1) return std::nullopt;
  const auto text = [&](const char* key) {
    const auto it = link.find(key);
    return it != link.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto index = link.find("icon_index");
  return platform::Shortcut{
      .target = text("target"),
      .arguments = text("arguments"),
      .working_directory = text("working_directory"),
      .description = text("description"),
      .icon_path = text("icon_path"),
      .icon_index = index != link.end() && index->is_number_integer() ? index->get<int>() : 0};
}

bool sign_in(Parts& parts, std::string_view name, std::string_view password) {
  auto account = parts.accounts.find(name);
  if (!account || !password_matches(password, account->password_hash)) return false;
  auto folder = parts.accounts.profile_folder(account->sid());
  if (!folder) {
    folder = new_profile_folder(parts, account->name);
    for (const auto sub : profile_subfolders()) {
      parts.files.make_directories(*folder + "\\" + std::string(sub));
    }
    parts.accounts.set_profile({account->sid(), *folder});
  }
  account->last_logon = now_seconds(parts);
  (void)parts.accounts.update(*account);
  parts.accounts.set_console_user(*account);
  parts.set_environment(Environment(account->name, *folder));
  return true;
}

void sign_out(Parts& parts, std::string_view name) {
  if (const auto account = parts.accounts.find(name)) parts.accounts.end_session(account->sid());
}

}  // namespace sim

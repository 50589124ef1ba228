#include "utils/shadow_profile.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <future>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/logger.h>

#include "platform/thread_name.h"
#include "utils/app_settings_io.h"
#include "utils/logging.h"

namespace utils {
namespace {

constexpr std::string_view kShortcutName = "Torvane.lnk";
constexpr std::string_view kShortcutDescription = "Torvane - Gaming Optimization Tool";
constexpr std::string_view kIconFile = "logo.ico";
constexpr const char* kTimedOut = "Operation timed out. Please try again.";
constexpr const char* kNoAdmin = "Administrator permissions required";
constexpr const char* kDoesNotExist = "Shadow Profile does not exist";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string folder_of(std::string_view path) {
  const auto slash = path.find_last_of('\\');
  return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

std::string account_failure(const platform::AccountResult& result) {
  return fmt::format("{}: {}", result.code, result.message);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void report(const ShadowProgress& progress, int percent) {
  if (progress) progress(percent);
}

}  // namespace

ShadowProfile::ShadowProfile(platform::Windows& windows, std::chrono::milliseconds call_timeout)
    : windows_(windows), logger_(get_logger("shadow_profile")), call_timeout_(call_timeout) {}

ShadowProfile::~ShadowProfile() {
  std::lock_guard guard(overdue_lock_);
  for (auto& call : overdue_) {
    if (call.joinable()) call.join();
  }
}

template <class T>
std::optional<T> ShadowProfile::call_with_timeout(std::function<T()> call) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(call));
  std::future<T> answer = task->get_future();
  std::thread worker([task] {
    platform::name_this_thread("account call");
    (*task)();
  });
  if (answer.wait_for(call_timeout_) == std::future_status::ready) {
    worker.join();
    return answer.get();
  }
  std::lock_guard guard(overdue_lock_);
  overdue_.push_back(std::move(worker));
  return std::nullopt;
}

template std::optional<platform::TaskResult> ShadowProfile::call_with_timeout(
    std::function<platform::TaskResult()> call);

bool ShadowProfile::is_admin() {
  try {
    return windows_.elevation().is_user_an_admin();
  } catch (const std::exception&) {
    return false;
  }
}

bool ShadowProfile::profile_exists() {
  const platform::UserInfo info = windows_.accounts().get_user_info(PROFILE_USERNAME);
  if (info.result.ok()) return true;
  if (info.result.code != platform::NERR_UserNotFound) {
    logger_->error("Error checking profile existence: {}", account_failure(info.result));
  }
  return false;
}

std::optional<std::string> ShadowProfile::account_sid() {
  return windows_.accounts().local_account_sid(PROFILE_USERNAME);
}

bool ShadowProfile::is_running_as_shadow_profile() {
  const auto own = windows_.session().user_sid();
  if (!own) return false;
  const auto account = account_sid();
  return account && lower(*own) == lower(*account);
}

std::optional<std::string> ShadowProfile::password_refusal(const platform::SecretText& password) {
  const std::string_view text = password.view();
  if (password.characters() < 4) return "Password must be at least 4 characters";
  if (is_blank(text.front()) || is_blank(text.back())) {
    return "Password must not begin or end with a space";
  }
  if (password.characters() > MAX_PASSWORD_CHARACTERS) {
    return "Password must be at most 127 characters";
  }
  return std::nullopt;
}

ActionResult ShadowProfile::create_profile(const platform::SecretText& password,
                                           const ShadowProgress& progress) {
  try {
    if (!is_admin()) return {false, kNoAdmin};
    if (profile_exists()) return {false, "User 'Torvane' already exists"};
    if (auto refusal = password_refusal(password)) return {false, *std::move(refusal)};
    report(progress, 5);

    // The call gets a copy of its own: it may outlive this function past its time-out.
    auto secret = std::make_shared<platform::SecretText>(password.view());
    platform::Accounts& accounts = windows_.accounts();
    const auto created = call_with_timeout<platform::AccountResult>([&accounts, secret]() {
      auto result = accounts.add_user(PROFILE_USERNAME, *secret, PROFILE_DESCRIPTION);
      if (result.ok()) result = accounts.add_to_users_group(PROFILE_USERNAME);
      return result;
    });
    if (!created) return {false, kTimedOut};
    if (!created->ok()) {
      logger_->error("Failed to create user: {}", account_failure(*created));
      return {false, _interpret_net_user_error(created->code, created->message)};
    }
    logger_->info("User 'Torvane' created successfully");
    report(progress, 40);

    const struct {
      std::function<ActionResult()> step;
      const char* warning;
      int percent;
    } steps[] = {
        {[this] { return create_public_shortcut(); }, "Shortcut creation: ", 55},
        {[this] { return setup_auto_start(); }, "Auto-start setup: ", 75},
        {[this] { return setup_wu_pause_tasks(); }, "WU pause setup: ", 95},
    };
    for (const auto& [step, warning, percent] : steps) {
      const auto [done, message] = step();
      if (!done) logger_->warn("{}{}", warning, message);
      report(progress, percent);
    }
    report(progress, 100);
    return {true, "Shadow Profile created successfully"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Error: {}", e.what())};
  }
}

std::string ShadowProfile::_interpret_net_user_error(std::uint32_t code, std::string_view text) {
  constexpr std::string_view kPolicyWords[] = {"policy", "requirement", "complexity", "short",
                                               "criteria"};
  const std::string words = lower(text);
  const bool policy_word =
      std::any_of(std::begin(kPolicyWords), std::end(kPolicyWords),
                  [&](std::string_view word) { return contains(words, word); });
  if (code == platform::NERR_PasswordTooShort || (contains(words, "password") && policy_word)) {
    return "Password does not meet Windows policy requirements. Try a longer password with "
           "uppercase, lowercase, and numbers.";
  }
  if (contains(words, "requisitos de complejidad") || contains(words, "directiva")) {
    return "La contrasena no cumple los requisitos de complejidad de Windows. Usa mayusculas, "
           "minusculas y numeros.";
  }
  if (code == platform::NERR_UserExists || contains(words, "already exists") ||
      contains(words, "ya existe")) {
    return "User 'Torvane' already exists.";
  }
  if (contains(words, "access denied") || contains(words, "access is denied") ||
      contains(words, "acceso denegado")) {
    return "Access denied. Run the application as Administrator.";
  }
  return std::string(text);
}

std::optional<std::string> ShadowProfile::_get_app_path() {
  platform::Processes& processes = windows_.processes();
  const auto path = processes.process_path(processes.current_pid());
  if (!path || !windows_.files().is_file(*path)) return std::nullopt;
  return path;
}

std::optional<std::string> ShadowProfile::_get_icon_path() {
  const auto app = _get_app_path();
  if (!app) return std::nullopt;
  const std::string icon = folder_of(*app) + "\\" + std::string(kIconFile);
  if (!windows_.files().is_file(icon)) return std::nullopt;
  return icon;
}

std::string ShadowProfile::public_shortcut_path() const {
  return std::string(PUBLIC_DESKTOP) + "\\" + std::string(kShortcutName);
}

ActionResult ShadowProfile::create_public_shortcut() {
  try {
    const auto app = _get_app_path();
    if (!app) return {false, "Application executable not found"};
    platform::Shortcut shortcut{.target = *app,
                                .working_directory = folder_of(*app),
                                .description = std::string(kShortcutDescription)};
    if (const auto icon = _get_icon_path()) shortcut.icon_path = *icon;
    const std::string path = public_shortcut_path();
    const auto saved = windows_.shortcuts().save_shortcut(path, shortcut);
    if (!saved.ok) {
      logger_->warn("Failed to create public shortcut: {}", saved.message);
      return {false, "Could not create shortcut: " + saved.message};
    }
    logger_->info("Public desktop shortcut created at {}", path);
    return {true, "Desktop shortcut created for all users"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Error: {}", e.what())};
  }
}

ActionResult ShadowProfile::switch_to_profile() {
  try {
    if (!profile_exists()) return {false, kDoesNotExist};
    if (is_running_as_shadow_profile()) return {false, "Already using Shadow Profile"};
    (void)windows_.session().lock_workstation();
    return {true,
            "Lock screen opened. Select 'Torvane' to switch.\n"
            "If not visible, click 'Other user' and enter:\n"
            "Username: Torvane"};
  } catch (const std::exception& e) {
    logger_->error("Error switching profile: {}", e.what());
    return {false, fmt::format("Error: {}", e.what())};
  }
}

ActionResult ShadowProfile::delete_profile(bool cleanup_folder, const ShadowProgress& progress) {
  try {
    if (!is_admin()) return {false, kNoAdmin};
    if (!profile_exists()) return {false, kDoesNotExist};
    if (is_running_as_shadow_profile()) return {false, "Cannot delete profile while using it"};
    // The profile is found by the account's SID, which goes with the account.
    const auto sid = account_sid();
    if (!sid) logger_->warn("Could not read the SID of 'Torvane'; its profile folder stays");
    report(progress, 5);
    (void)remove_auto_start();
    report(progress, 20);
    (void)remove_wu_pause_tasks();
    report(progress, 40);

    platform::Accounts& accounts = windows_.accounts();
    const auto deleted = call_with_timeout<platform::AccountResult>(
        [&accounts] { return accounts.delete_user(PROFILE_USERNAME); });
    if (!deleted) return {false, kTimedOut};
    if (!deleted->ok()) {
      logger_->error("Failed to delete user: {}", account_failure(*deleted));
      return {false, "Error deleting user: " + deleted->message};
    }
    logger_->info("User 'Torvane' deleted successfully");
    report(progress, 60);
    (void)remove_public_shortcut();
    if (cleanup_folder) logger_->info("{}", _cleanup_profile_folder(sid));
    report(progress, 100);
    return {true, "Shadow Profile deleted successfully"};
  } catch (const std::exception& e) {
    return {false, fmt::format("Error: {}", e.what())};
  }
}

ActionResult ShadowProfile::remove_public_shortcut() {
  const std::string path = public_shortcut_path();
  platform::FileSystem& files = windows_.files();
  if (!files.is_file(path)) return {true, "Shortcut did not exist"};
  if (!files.remove_file(path)) return {false, "Error: could not delete " + path};
  return {true, "Desktop shortcut removed"};
}

std::string ShadowProfile::_cleanup_profile_folder(const std::optional<std::string>& sid) {
  if (!sid) return "Profile folder left in place: the account's SID is unknown";
  const auto folder = windows_.accounts().profile_folder(*sid);
  if (!folder) return "Profile folder already removed";
  const auto removed = windows_.accounts().delete_profile(*sid);
  if (removed.ok() || !windows_.files().is_directory(*folder)) {
    return "Profile folder " + *folder + " removed";
  }
  return "Could not fully remove " + *folder + " (some files may be locked): " + removed.message;
}

std::string ShadowProfile::get_profile_folder() {
  if (const auto sid = account_sid()) {
    if (auto folder = windows_.accounts().profile_folder(*sid)) return *std::move(folder);
  }
  const std::string drive = windows_.system().environment("SystemDrive").value_or("C:");
  return drive + R"(\Users\)" + std::string(PROFILE_USERNAME);
}

ProfileInfo ShadowProfile::get_profile_info() {
  ProfileInfo info;
  info.exists = profile_exists();
  info.is_current = is_running_as_shadow_profile();
  info.username = std::string(PROFILE_USERNAME);
  info.has_admin = is_admin();
  if (info.exists) info.last_logon = _get_last_logon();
  return info;
}

std::optional<std::string> ShadowProfile::_get_last_logon() {
  try {
    const platform::UserInfo info = windows_.accounts().get_user_info(PROFILE_USERNAME);
    if (!info.result.ok()) return std::nullopt;
    if (info.last_logon == 0) return "Never";
    const std::tm local = fmt::localtime(static_cast<std::time_t>(info.last_logon));
    return fmt::format("{:%Y-%m-%d %H:%M}", local);
  } catch (const std::exception& e) {
    logger_->debug("Could not read the last logon: {}", e.what());
    return std::nullopt;
  }
}

std::optional<std::string> ShadowProfile::home_folder() {
  return windows_.system().known_folder(platform::KnownFolder::user_profile);
}

bool ShadowProfile::is_first_run_in_shadow() {
  if (!is_running_as_shadow_profile()) return false;
  const auto home = home_folder();
  return home && !windows_.files().is_file(*home + "\\" + std::string(_OPTIMIZED_MARKER));
}

void ShadowProfile::mark_shadow_optimized() {
  const auto home = home_folder();
  const std::string line = "Optimized on " + settings_datetime(windows_.clock().wall_now()) + "\n";
  if (!home || !windows_.files().write_file(*home + "\\" + std::string(_OPTIMIZED_MARKER), line)) {
    logger_->warn("Could not create optimization marker: {}",
                  home ? "the file could not be written" : "the home folder is unknown");
  }
}

}  // namespace utils

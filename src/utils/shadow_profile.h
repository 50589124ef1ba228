#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/secret.h"
#include "platform/windows.h"

namespace spdlog {
class logger;
}  // namespace spdlog

namespace utils {

// (success, message): the messages are fixed English texts that the screen shows as they are.
using ActionResult = std::pair<bool, std::string>;

// How far an operation has come, in percent from 0 to 100, called on its thread.
using ShadowProgress = std::function<void(int percent)>;

struct ProfileInfo {
  bool exists = false;
  bool is_current = false;
  std::string username;
  bool has_admin = false;
  // "YYYY-MM-DD HH:MM" in local time, or "Never"; absent when it could not be read.
  std::optional<std::string> last_logon;
};

// How a launcher's registry value leads to its executable.
enum class LauncherValue {
  folder,         // the folder that holds the executable
  relative_path,  // a folder to which the row's relative path leads from
  executable,     // the executable's full path
};

struct LauncherRow {
  std::string_view name;
  std::string_view exe;
  std::string_view registry_key;  // under HKEY_LOCAL_MACHINE; empty: none
  std::string_view registry_value;
  LauncherValue value_kind = LauncherValue::folder;
  std::string_view relative_path;     // for LauncherValue::relative_path
  std::string_view local_app_folder;  // a folder under LOCALAPPDATA that holds the executable
  std::string_view args;
  std::vector<std::string_view> fallback_folders;
};

struct DetectedLauncher {
  std::string name;
  std::string exe_path;
  std::string icon_path;
  std::string args;

  bool operator==(const DetectedLauncher&) const = default;
};

// The gaming account: a local standard user "Torvane" that starts the program at its logon,
// pauses Windows Update while it is signed in and tunes itself at its first login. Every
// question about it is asked of Windows when it arises; nothing is kept but the calls still
// running past their time-out. Nothing raises; every failure is logged and answered.
//
// The password reaches Windows only through the account interface; it is never put on a
// command line, into a task, a file, a log line or a message.
class ShadowProfile {
 public:
  static constexpr std::string_view PROFILE_USERNAME = "Torvane";
  static constexpr std::string_view PROFILE_DESCRIPTION = "Gaming Profile - Torvane";
  static constexpr std::chrono::seconds SUBPROCESS_TIMEOUT{15};
  static constexpr std::string_view AUTO_START_TASK_NAME = "TorvaneAutoStart";
  static constexpr std::string_view WU_PAUSE_TASK_NAME = "TorvanePauseWU";
  static constexpr std::string_view WU_RESUME_TASK_NAME = "TorvaneResumeWU";
  static constexpr std::string_view _OPTIMIZED_MARKER = ".torvane_shadow_optimized_v1";
  static constexpr std::string_view PUBLIC_DESKTOP = R"(C:\Users\Public\Desktop)";
  // The sign-in screen takes passwords of at most this many characters.
  static constexpr std::size_t MAX_PASSWORD_CHARACTERS = 127;
  static const std::vector<LauncherRow> GAMING_LAUNCHERS;

  // `call_timeout` bounds each account call (NetUserAdd, NetUserDel) and each Task Scheduler
  // call.
  explicit ShadowProfile(platform::Windows& windows,
                         std::chrono::milliseconds call_timeout = SUBPROCESS_TIMEOUT);
  // Waits for the calls that ran past their time-out.
  ~ShadowProfile();
  ShadowProfile(const ShadowProfile&) = delete;
  ShadowProfile& operator=(const ShadowProfile&) = delete;

  [[nodiscard]] bool is_admin();
  [[nodiscard]] bool profile_exists();
  // The process's own user, asked of its token, is the local account "Torvane".
  [[nodiscard]] bool is_running_as_shadow_profile();

  ActionResult create_profile(const platform::SecretText& password,
                              const ShadowProgress& progress = {});
  // The refusal of a password, or absent when it may be used.
  [[nodiscard]] static std::optional<std::string> password_refusal(
      const platform::SecretText& password);
  ActionResult create_public_shortcut();
  ActionResult setup_auto_start();
  ActionResult setup_wu_pause_tasks();

  ActionResult switch_to_profile();

  ActionResult delete_profile(bool cleanup_folder = true, const ShadowProgress& progress = {});
  ActionResult remove_auto_start();
  ActionResult remove_wu_pause_tasks();
  ActionResult remove_public_shortcut();
  // Deletes the profile of the account whose SID was read before the account went; answers a
  // message for the log.
  std::string _cleanup_profile_folder(const std::optional<std::string>& sid);

  // The account's profile folder as Windows keeps it; while it has none, the folder Windows
  // would give it (Users\Torvane on the system drive).
  [[nodiscard]] std::string get_profile_folder();
  [[nodiscard]] ProfileInfo get_profile_info();
  [[nodiscard]] std::optional<std::string> _get_last_logon();

  [[nodiscard]] bool is_first_run_in_shadow();
  void mark_shadow_optimized();

  // The message for a refused account call.
  [[nodiscard]] static std::string _interpret_net_user_error(std::uint32_t code,
                                                             std::string_view text);
  [[nodiscard]] std::optional<std::string> _get_app_path();
  [[nodiscard]] std::optional<std::string> _get_icon_path();

  // The first-login set-up's steps, for the signed-in user.
  // (items removed, whole MB freed).
  std::pair<int, std::uint64_t> cleanup_temp_files();
  [[nodiscard]] std::uint64_t _get_dir_size(const std::string& path);
  ActionResult apply_gaming_theme();
  ActionResult disable_mouse_acceleration();
  ActionResult disable_sticky_keys();
  [[nodiscard]] std::vector<DetectedLauncher> detect_gaming_launchers();
  // The launchers' shortcuts on the user's own desktop: (count created, names created).
  std::pair<int, std::vector<std::string>> create_launcher_shortcuts();

 private:
  // Runs `call` on a thread of its own and waits for it at most `call_timeout_`; absent when it
  // ran longer. Such a call goes on and is waited for when the object goes.
  template <class T>
  std::optional<T> call_with_timeout(std::function<T()> call);
  // The Task Scheduler's answer for the task `name` in the root folder; absent past the time-out.
  [[nodiscard]] std::optional<platform::TaskResult> schedule(std::string_view name, std::string xml,
                                                             platform::TaskAccount account);
  [[nodiscard]] std::optional<platform::TaskResult> unschedule(std::string_view name);
  [[nodiscard]] std::optional<std::string> account_sid();
  [[nodiscard]] std::optional<std::string> home_folder();
  [[nodiscard]] std::string public_shortcut_path() const;

  platform::Windows& windows_;
  std::shared_ptr<spdlog::logger> logger_;
  const std::chrono::milliseconds call_timeout_;
  std::mutex overdue_lock_;  // guards overdue_
  std::vector<std::thread> overdue_;
};

}  // namespace utils

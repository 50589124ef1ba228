// The first-login set-up's steps of ShadowProfile: they change the signed-in user's own files,
// registry and desktop, nothing of the machine.
#include <array>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/logger.h>

#include "utils/registry.h"
#include "utils/shadow_profile.h"

namespace utils {
namespace {

using platform::Hive;
using platform::RegStatus;
using platform::RegValue;

constexpr std::uint64_t kBytesPerMb = 1048576;
constexpr std::string_view kPersonalize =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Themes\Personalize)";
constexpr std::string_view kDwm = R"(SOFTWARE\Microsoft\Windows\DWM)";
constexpr std::string_view kAccent = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Accent)";
constexpr std::string_view kMouse = R"(Control Panel\Mouse)";
constexpr std::uint32_t kOpaqueBlack = 0xFF000000;

constexpr std::array<std::string_view, 4> kShaderCaches = {"D3DSCache", R"(NVIDIA\DXCache)",
                                                           R"(AMD\DXCache)", R"(AMD\GLCache)"};

struct UserValue {
  std::string_view key;
  std::string_view name;
  RegValue value;
};

std::vector<std::uint8_t> black_palette() {
  std::vector<std::uint8_t> palette;
  for (int i = 0; i < 8; ++i) palette.insert(palette.end(), {0x00, 0x00, 0x00, 0xFF});
  return palette;
}

const std::vector<UserValue>& theme_values() {
  static const std::vector<UserValue> values = {
      {kPersonalize, "AppsUseLightTheme", RegValue::dword(0)},
      {kPersonalize, "SystemUsesLightTheme", RegValue::dword(0)},
      {kPersonalize, "ColorPrevalence", RegValue::dword(1)},
      {kDwm, "ColorizationColor", RegValue::dword(0)},
      {kDwm, "ColorizationAfterglow", RegValue::dword(0)},
      {kDwm, "ColorPrevalence", RegValue::dword(1)},
      {kDwm, "AccentColor", RegValue::dword(0)},
      {kAccent, "AccentPalette", RegValue::binary(black_palette())},
      {kAccent, "StartColorMenu", RegValue::dword(kOpaqueBlack)},
      {kAccent, "AccentColorMenu", RegValue::dword(kOpaqueBlack)},
  };
  return values;
}

const std::vector<UserValue>& mouse_values() {
  static const std::vector<UserValue> values = {
      {kMouse, "MouseSpeed", RegValue::sz("0")},
      {kMouse, "MouseThreshold1", RegValue::sz("0")},
      {kMouse, "MouseThreshold2", RegValue::sz("0")},
  };
  return values;
}

const std::vector<UserValue>& hot_key_values() {
  static const std::vector<UserValue> values = {
      {R"(Control Panel\Accessibility\StickyKeys)", "Flags", RegValue::sz("506")},
      {R"(Control Panel\Accessibility\Keyboard Response)", "Flags", RegValue::sz("122")},
      {R"(Control Panel\Accessibility\ToggleKeys)", "Flags", RegValue::sz("58")},
  };
  return values;
}

// Writes the values in order; the first refusal names the value.
std::optional<std::string> write_user_values(platform::Registry& registry,
                                             const std::vector<UserValue>& values) {
  for (const auto& [key, name, value] : values) {
    const RegStatus status = registry.write(Hive::current_user, key, name, value);
    if (status != RegStatus::ok) {
      return fmt::format("{}\\{}: {}", key, name, platform::to_string(status));
    }
  }
  return std::nullopt;
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + std::string(name);
}

// "C:\a\b\..\c" as "C:\a\c": "." and ".." resolved, empty parts dropped.
std::string normalised(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find_first_of("\\/", start), path.size());
    const std::string part(path.substr(start, end - start));
    if (part == "..") {
      if (parts.size() > 1) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& part : parts) out += out.empty() ? part : "\\" + part;
  return out;
}

}  // namespace

const std::vector<LauncherRow> ShadowProfile::GAMING_LAUNCHERS = {
    {.name = "Steam",
     .exe = "steam.exe",
     .registry_key = R"(SOFTWARE\WOW6432Node\Valve\Steam)",
     .registry_value = "InstallPath",
     .fallback_folders = {R"(C:\Program Files (x86)\Steam)", R"(C:\Program Files\Steam)"}},
    {.name = "Discord",
     .exe = "Update.exe",
     .local_app_folder = "Discord",
     .args = "--processStart Discord.exe"},
    {.name = "Epic Games Launcher",
     .exe = "EpicGamesLauncher.exe",
     .registry_key = R"(SOFTWARE\WOW6432Node\Epic Games\EpicGamesLauncher)",
     .registry_value = "AppDataPath",
     .value_kind = LauncherValue::relative_path,
     .relative_path = R"(..\..\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe)",
     .fallback_folders = {R"(C:\Program Files (x86)\Epic Games\Launcher\Portal\Binaries\Win64)",
                          R"(C:\Program Files\Epic Games\Launcher\Portal\Binaries\Win64)"}},
    {.name = "GOG Galaxy",
     .exe = "GalaxyClient.exe",
     .registry_key = R"(SOFTWARE\WOW6432Node\GOG.com\GalaxyClient\paths)",
     .registry_value = "client",
     .fallback_folders = {R"(C:\Program Files (x86)\GOG Galaxy)",
                          R"(C:\Program Files\GOG Galaxy)"}},
    {.name = "Battle.net",
     .exe = "Battle.net Launcher.exe",
     .registry_key =
         R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Battle.net)",
     .registry_value = "InstallLocation",
     .fallback_folders = {R"(C:\Program Files (x86)\Battle.net)",
                          R"(C:\Program Files\Battle.net)"}},
    {.name = "EA App",
     .exe = "EADesktop.exe",
     .registry_key = R"(SOFTWARE\Electronic Arts\EA Desktop)",
     .registry_value = "InstallLocation",
     .fallback_folders = {R"(C:\Program Files\Electronic Arts\EA Desktop\EA Desktop)",
                          R"(C:\Program Files (x86)\Electronic Arts\EA Desktop\EA Desktop)"}},
    {.name = "Ubisoft Connect",
     .exe = "UbisoftConnect.exe",
     .registry_key = R"(SOFTWARE\WOW6432Node\Ubisoft\Launcher)",
     .registry_value = "InstallDir",
     .fallback_folders = {R"(C:\Program Files (x86)\Ubisoft\Ubisoft Game Launcher)",
                          R"(C:\Program Files\Ubisoft\Ubisoft Game Launcher)"}},
    {.name = "Riot Client",
     .exe = "RiotClientServices.exe",
     .registry_key = R"(SOFTWARE\WOW6432Node\Riot Games, Inc\Riot Client)",
     .registry_value = "RiotClientServices",
     .value_kind = LauncherValue::executable,
     .fallback_folders = {R"(C:\Riot Games\Riot Client)"}},
};

std::uint64_t ShadowProfile::_get_dir_size(const std::string& path) {
  platform::FileSystem& files = windows_.files();
  const auto entries = files.list_directory(path);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const auto& entry : *entries) {
    const std::string child = joined(path, entry.name);
    if (entry.kind == platform::EntryKind::file) {
      total += files.file_size(child).value_or(0);
    } else if (entry.kind == platform::EntryKind::directory) {
      total += _get_dir_size(child);
    }
  }
  return total;
}

std::pair<int, std::uint64_t> ShadowProfile::cleanup_temp_files() {
  platform::FileSystem& files = windows_.files();
  platform::SystemInfo& system = windows_.system();
  const auto temp = system.environment("TEMP");
  const auto local = system.environment("LOCALAPPDATA");
  std::vector<std::string> temp_folders;
  if (temp) temp_folders.push_back(*temp);
  if (local) {
    const std::string local_temp = joined(*local, "Temp");
    if ((!temp || local_temp != *temp) && files.is_directory(local_temp)) {
      temp_folders.push_back(local_temp);
    }
  }

  int items = 0;
  std::uint64_t bytes = 0;
  // A folder counts only when it is gone afterwards; links are removed, never followed.
  const auto remove_folder = [&](const std::string& path) {
    const std::uint64_t size = _get_dir_size(path);
    (void)files.remove_tree(path);
    if (files.is_directory(path)) return;
    ++items;
    bytes += size;
  };
  for (const auto& folder : temp_folders) {
    if (!files.is_directory(folder)) continue;
    const auto entries = files.list_directory(folder);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      const std::string path = joined(folder, entry.name);
      if (entry.kind == platform::EntryKind::directory) {
        remove_folder(path);
      } else if (entry.kind == platform::EntryKind::link) {
        if (files.remove_tree(path)) ++items;
      } else {
        const std::uint64_t size = files.file_size(path).value_or(0);
        if (!files.remove_file(path)) continue;
        ++items;
        bytes += size;
      }
    }
  }
  if (local) {
    for (const auto cache : kShaderCaches) {
      const std::string path = joined(*local, cache);
      if (files.is_directory(path)) remove_folder(path);
    }
  }
  const std::uint64_t mb = bytes / kBytesPerMb;
  if (items > 0) logger_->info("Cleaned {} temp items, freed {} MB", items, mb);
  return {items, mb};
}

ActionResult ShadowProfile::apply_gaming_theme() {
  platform::Registry& registry = windows_.registry();
  if (auto failure = write_user_values(registry, theme_values())) {
    return {false, "Error: " + *failure};
  }
  const RegStatus background = registry.write(Hive::current_user, R"(Control Panel\Colors)",
                                              "Background", RegValue::sz("0 0 0"));
  if (background != RegStatus::ok) {
    logger_->warn("Could not set black wallpaper: {}", platform::to_string(background));
  } else if (!windows_.session().remove_wallpaper()) {
    logger_->warn("Could not set black wallpaper: the desktop refused to remove it");
  }
  logger_->info("Gaming dark theme + black taskbar applied");
  return {true, "Gaming dark theme applied"};
}

ActionResult ShadowProfile::disable_mouse_acceleration() {
  if (auto failure = write_user_values(windows_.registry(), mouse_values())) {
    return {false, "Error: " + *failure};
  }
  if (!windows_.session().set_mouse_parameters({0, 0, 0})) {
    return {false, "Error: the mouse settings could not be applied"};
  }
  return {true, "Mouse acceleration disabled"};
}

ActionResult ShadowProfile::disable_sticky_keys() {
  if (auto failure = write_user_values(windows_.registry(), hot_key_values())) {
    return {false, "Error: " + *failure};
  }
  return {true, "Sticky keys shortcuts disabled"};
}

std::vector<DetectedLauncher> ShadowProfile::detect_gaming_launchers() {
  platform::FileSystem& files = windows_.files();
  const auto local = windows_.system().environment("LOCALAPPDATA");
  const auto from_registry = [&](const LauncherRow& row) -> std::optional<std::string> {
    const std::string value = read_registry<std::string>(windows_.registry(), Hive::local_machine,
                                                         row.registry_key, row.registry_value, "");
    if (value.empty()) return std::nullopt;
    std::string path;
    switch (row.value_kind) {
      case LauncherValue::executable:
        path = value;
        break;
      case LauncherValue::relative_path:
        path = normalised(joined(value, row.relative_path));
        break;
      case LauncherValue::folder:
        path = joined(value, row.exe);
        break;
    }
    if (!files.is_file(path)) return std::nullopt;
    return path;
  };

  std::vector<DetectedLauncher> found;
  std::vector<std::string> names;
  for (const LauncherRow& row : GAMING_LAUNCHERS) {
    std::optional<std::string> exe;
    if (!row.local_app_folder.empty()) {
      if (local) {
        const std::string path = joined(joined(*local, row.local_app_folder), row.exe);
        if (files.is_file(path)) exe = path;
      }
    } else {
      if (!row.registry_key.empty()) exe = from_registry(row);
      for (const auto folder : row.fallback_folders) {
        if (exe) break;
        const std::string path = joined(folder, row.exe);
        if (files.is_file(path)) exe = path;
      }
    }
    if (!exe) continue;
    found.push_back({std::string(row.name), *exe, *exe, std::string(row.args)});
    names.emplace_back(row.name);
  }
  logger_->info("Detected {} gaming launchers: [{}]", found.size(), fmt::join(names, ", "));
  return found;
}

std::pair<int, std::vector<std::string>> ShadowProfile::create_launcher_shortcuts() {
  try {
    const auto launchers = detect_gaming_launchers();
    if (launchers.empty()) return {0, {}};
    // The account is a standard user, which may not write the Public Desktop: the shortcuts go
    // on its own desktop.
    const auto desktop = windows_.system().known_folder(platform::KnownFolder::desktop);
    if (!desktop) {
      logger_->warn("Shadow launcher shortcuts: the desktop folder is unknown");
      return {0, {}};
    }
    platform::FileSystem& files = windows_.files();
    std::vector<std::string> created;
    for (const auto& launcher : launchers) {
      const std::string file = launcher.name + ".lnk";
      const std::string path = joined(*desktop, file);
      if (files.is_file(path) || files.is_file(joined(PUBLIC_DESKTOP, file))) continue;
      const platform::Shortcut shortcut{
          .target = launcher.exe_path,
          .arguments = launcher.args,
          .working_directory = launcher.exe_path.substr(0, launcher.exe_path.find_last_of('\\')),
          .description = launcher.name,
          .icon_path = launcher.icon_path};
      const auto saved = windows_.shortcuts().save_shortcut(path, shortcut);
      if (!saved.ok) {
        logger_->warn("Failed to create shortcut for {}: {}", launcher.name, saved.message);
        continue;
      }
      logger_->info("Created shortcut: {}", path);
      created.push_back(launcher.name);
    }
    logger_->info("Created {} launcher shortcuts: [{}]", created.size(), fmt::join(created, ", "));
    return {static_cast<int>(created.size()), std::move(created)};
  } catch (const std::exception& e) {
    logger_->warn("Shadow launcher shortcuts: {}", e.what());
    return {0, {}};
  }
}

}  // namespace utils

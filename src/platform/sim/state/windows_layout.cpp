/*
 * Answers where the simulated PC keeps its folders and what environment its signed-in user starts
 * with, from constant tables written for one default profile. Callers get either a view straight
 * into a table or a copy in which the default profile prefix is swapped for the profile they pass.
 * Environment copies its table once, in the constructor, and from then on works on its own list,
 * so changes made through one object do not reach another.
 */
#include "platform/sim/state/windows_layout.h"

#include <algorithm>
#include <array>

#include "platform/sim/text.h"

namespace sim {
namespace {

using platform::KnownFolder;

struct FolderRow {
  KnownFolder folder;
  std::string_view path;
};

// Paths below the signed-in user's profile are written for the profile C:\Users\gamer.
constexpr std::array<FolderRow, 11> kKnownFolders = {{
    {KnownFolder::roaming_app_data, R"(C:\Users\gamer\AppData\Roaming)"},
    {KnownFolder::local_app_data, R"(C:\Users\gamer\AppData\Local)"},
    {KnownFolder::program_data, R"(C:\ProgramData)"},
    {KnownFolder::program_files, R"(C:\Program Files)"},
    {KnownFolder::windows, R"(C:\Windows)"},
    {KnownFolder::system32, R"(C:\Windows\System32)"},
    {KnownFolder::temp, R"(C:\Users\gamer\AppData\Local\Temp)"},
    {KnownFolder::startup,
     R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)"},
    {KnownFolder::public_desktop, R"(C:\Users\Public\Desktop)"},
    {KnownFolder::user_profile, R"(C:\Users\gamer)"},
    {KnownFolder::desktop, R"(C:\Users\gamer\Desktop)"},
}};

// Relative to a profile folder, so the caller puts the profile path and a backslash in front.
constexpr std::array<std::string_view, 8> kProfileSubfolders = {
    R"(Desktop)",
    R"(Documents)",
    R"(Downloads)",
    R"(AppData\Roaming)",
    R"(AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)",
    R"(AppData\Local\Temp)",
    R"(AppData\Local\Microsoft\WindowsApps)",
    R"(AppData\LocalLow)",
};

// `text` with the default user's profile folder, where it begins, replaced by `profile`.
std::string for_profile(std::string_view text, std::string_view profile) {
  // Only the start of the text is compared and swapped: with the profile D:\Ann,
  // C:\Users\gamer\Desktop becomes D:\Ann\Desktop, while C:\Windows comes back as it was. A value
  // that names the profile further in needs its own handling, as Path has in the Environment
  // constructor.
  if (!istarts_with(text, kUserProfile)) return std::string(text);
  return std::string(profile) + std::string(text.substr(kUserProfile.size()));
}

// Absolute paths that stay written for the default profile: stock_folders hands them out without
// for_profile.
constexpr std::array<std::string_view, 19> kStockFolders = {
    R"(C:\Windows\System32)",
    R"(C:\Windows\System32\WindowsPowerShell\v1.0)",
    R"(C:\Windows\SysWOW64)",
    R"(C:\Windows\Temp)",
    R"(C:\Program Files)",
    R"(C:\Program Files\Common Files)",
    R"(C:\Program Files (x86))",
    R"(C:\ProgramData)",
    R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Startup)",
    R"(C:\Users\Public\Desktop)",
    R"(C:\Users\gamer\Desktop)",
    R"(C:\Users\gamer\Documents)",
    R"(C:\Users\gamer\Downloads)",
    R"(C:\Users\gamer\AppData\Roaming)",
    R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)",
    R"(C:\Users\gamer\AppData\Local)",
    R"(C:\Users\gamer\AppData\Local\Temp)",
    R"(C:\Users\gamer\AppData\Local\Microsoft\WindowsApps)",
    R"(C:\Users\gamer\AppData\LocalLow)",
};

constexpr std::array<std::string_view, 2> kSystemFiles = {
    R"(C:\Windows\System32\srcore.dll)",
    R"(C:\Windows\System32\srwmi.dll)",
};

// Values for the default user. The constructor of Environment treats USERNAME, HOMEPATH and Path
// by name, so renaming one of these rows would send it to the general prefix swap.
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kVariables = {{
    {"ALLUSERSPROFILE", R"(C:\ProgramData)"},
    {"APPDATA", R"(C:\Users\gamer\AppData\Roaming)"},
    {"CommonProgramFiles", R"(C:\Program Files\Common Files)"},
    {"CommonProgramFiles(x86)", R"(C:\Program Files (x86)\Common Files)"},
    {"CommonProgramW6432", R"(C:\Program Files\Common Files)"},
    {"COMPUTERNAME", "GAMING-PC"},
    {"ComSpec", R"(C:\Windows\system32\cmd.exe)"},
    {"HOMEDRIVE", "C:"},
    {"HOMEPATH", R"(\Users\gamer)"},
    {"LOCALAPPDATA", R"(C:\Users\gamer\AppData\Local)"},
    {"LOGONSERVER", R"(\\GAMING-PC)"},
    {"NUMBER_OF_PROCESSORS", "16"},
    {"OS", "Windows_NT"},
    {"Path",
     R"(C:\Windows\system32;C:\Windows;C:\Windows\System32\Wbem;C:\Windows\System32\WindowsPowerShell\v1.0\;C:\Users\gamer\AppData\Local\Microsoft\WindowsApps;)"},
    {"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
    {"PROCESSOR_ARCHITECTURE", "AMD64"},
    {"PROCESSOR_IDENTIFIER", "AMD64 Family 25 Model 33 Stepping 2, AuthenticAMD"},
    {"PROCESSOR_LEVEL", "25"},
    {"PROCESSOR_REVISION", "2102"},
    {"ProgramData", R"(C:\ProgramData)"},
    {"ProgramFiles", R"(C:\Program Files)"},
    {"ProgramFiles(x86)", R"(C:\Program Files (x86))"},
    {"ProgramW6432", R"(C:\Program Files)"},
    {"PSModulePath",
     R"(C:\Program Files\WindowsPowerShell\Modules;C:\Windows\system32\WindowsPowerShell\v1.0\Modules)"},
    {"PUBLIC", R"(C:\Users\Public)"},
    {"SystemDrive", "C:"},
    {"SystemRoot", R"(C:\Windows)"},
    {"TEMP", R"(C:\Users\gamer\AppData\Local\Temp)"},
    {"TMP", R"(C:\Users\gamer\AppData\Local\Temp)"},
    {"USERDOMAIN", "GAMING-PC"},
    {"USERNAME", "gamer"},
    {"USERPROFILE", R"(C:\Users\gamer)"},
    {"windir", R"(C:\Windows)"},
}};

}  // namespace

std::string known_folder_path(KnownFolder folder, std::string_view profile) {
  for (const auto& row : kKnownFolders) {
    if (row.folder == folder) return for_profile(row.path, profile);
  }
  // A folder without a row gives an empty string.
  return {};
}

// The span points into a constant table, so it stays valid for the whole run.
std::span<const std::string_view> profile_subfolders() { return kProfileSubfolders; }

std::span<const std::string_view> stock_folders() { return kStockFolders; }

std::span<const std::string_view> stock_system_files() { return kSystemFiles; }

Environment::Environment(std::string_view user, std::string_view profile) {
  for (const auto& [name, value] : kVariables) {
    if (name == "USERNAME") {
      variables_.emplace_back(name, user);
    } else if (name == "HOMEPATH") {
      // HOMEPATH is the profile without its drive: C:\Users\gamer gives \Users\gamer. The profile
      // must hold a backslash, otherwise find answers npos and substr throws.
      variables_.emplace_back(name, profile.substr(profile.find('\\')));
    } else if (name == "Path") {
      std::string path(value);
      const std::string apps = R"(C:\Users\gamer\AppData)";
      // The profile stands in the middle of the list here, so it is searched for together with
      // \AppData, but just the 14 characters of the profile are replaced and \AppData stays.
      path.replace(path.find(apps), kUserProfile.size(), profile);
      variables_.emplace_back(name, std::move(path));
    } else {
      variables_.emplace_back(name, for_profile(value, profile));
    }
  }
}

// Returns a copy, so later changes to the variables do not affect it; nullopt tells an undefined
// variable from an empty value.
std::optional<std::string> Environment::get(std::string_view name) const {
  for (const auto& [key, value] : variables_) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

void Environment::set(std::string_view name, std::string value) {
  for (auto& [key, current] : variables_) {
    // An existing entry keeps the spelling of its name: setting PATH changes the value of Path and
    // adds no second entry.
    if (iequals(key, name)) {
      current = std::move(value);
      return;
    }
  }
  variables_.emplace_back(std::string(name), std::move(value));
}

void Environment::erase(std::string_view name) {
  // Erasing an undefined name does nothing.
  std::erase_if(variables_, [&](const auto& entry) { return iequals(entry.first, name); });
}

}  // namespace sim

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

constexpr std::array<FolderRow, 10> kKnownFolders = {{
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
}};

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

std::string_view known_folder_path(KnownFolder folder) {
  for (const auto& row : kKnownFolders) {
    if (row.folder == folder) return row.path;
  }
  return {};
}

std::span<const std::string_view> stock_folders() { return kStockFolders; }

std::span<const std::string_view> stock_system_files() { return kSystemFiles; }

Environment::Environment() {
  for (const auto& [name, value] : kVariables) variables_.emplace_back(name, value);
}

std::optional<std::string> Environment::get(std::string_view name) const {
  for (const auto& [key, value] : variables_) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

void Environment::set(std::string_view name, std::string value) {
  for (auto& [key, current] : variables_) {
    if (iequals(key, name)) {
      current = std::move(value);
      return;
    }
  }
  variables_.emplace_back(std::string(name), std::move(value));
}

void Environment::erase(std::string_view name) {
  std::erase_if(variables_, [&](const auto& entry) { return iequals(entry.first, name); });
}

}  // namespace sim

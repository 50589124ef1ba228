#include "platform/sim/sim_system_info.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr std::string_view kCurrentVersionKey = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)";

struct Release {
  std::uint32_t build;
  std::string_view display_version;
  std::string_view release_id;
};

constexpr std::array<Release, 12> kReleases = {{
    {17763, "", "1809"},
    {18362, "", "1903"},
    {18363, "", "1909"},
    {19041, "", "2004"},
    {19042, "20H2", "2009"},
    {19043, "21H1", "2009"},
    {19044, "21H2", "2009"},
    {19045, "22H2", "2009"},
    {22000, "21H2", "2009"},
    {22621, "22H2", "2009"},
    {22631, "23H2", "2009"},
    {26100, "24H2", "2009"},
}};

// Windows 11 still names itself "Windows 10" in ProductName; only the build tells them apart.
std::string product_name(platform::VersionNumbers version) {
  if (version.major == 10) return "Windows 10 Pro";
  if (version.major == 6 && version.minor == 3) return "Windows 8.1 Pro";
  if (version.major == 6 && version.minor == 2) return "Windows 8 Pro";
  if (version.major == 6 && version.minor == 1) return "Windows 7 Professional";
  return fmt::format("Windows {}.{}", version.major, version.minor);
}

}  // namespace

std::optional<platform::VersionNumbers> SimSystemInfo::windows_version() {
  return parts_.settings.version();
}

std::optional<std::string> SimSystemInfo::environment(std::string_view name) {
  return parts_.environment().get(name);
}

std::optional<std::string> SimSystemInfo::known_folder(platform::KnownFolder folder) {
  const auto user = parts_.accounts.find(parts_.accounts.console_user());
  const auto profile = user ? parts_.accounts.profile_folder(user->sid()) : std::nullopt;
  auto path = known_folder_path(folder, profile.value_or(std::string(kUserProfile)));
  if (path.empty()) return std::nullopt;
  return path;
}

void write_version_values(RegistryStore& store, platform::VersionNumbers version) {
  const auto set = [&](std::string_view name, const RegValue& value) {
    (void)store.write(Hive::local_machine, kCurrentVersionKey, name, value);
  };
  const std::string build = std::to_string(version.build);
  set("CurrentBuild", RegValue::sz(build));
  set("CurrentBuildNumber", RegValue::sz(build));
  set("ProductName", RegValue::sz(product_name(version)));
  set("CurrentVersion",
      RegValue::sz(version.major >= 10 ? "6.3"
                                       : fmt::format("{}.{}", version.major, version.minor)));
  if (version.major >= 10) {
    set("CurrentMajorVersionNumber", RegValue::dword(version.major));
    set("CurrentMinorVersionNumber", RegValue::dword(version.minor));
  }
  const auto* release = std::find_if(kReleases.begin(), kReleases.end(),
                                     [&](const Release& r) { return r.build == version.build; });
  const bool known = version.major == 10 && release != kReleases.end();
  if (known && !release->display_version.empty()) {
    set("DisplayVersion", RegValue::sz(std::string(release->display_version)));
  } else {
    (void)store.delete_value(Hive::local_machine, kCurrentVersionKey, "DisplayVersion");
  }
  if (known) {
    set("ReleaseId", RegValue::sz(std::string(release->release_id)));
  } else {
    (void)store.delete_value(Hive::local_machine, kCurrentVersionKey, "ReleaseId");
  }
}

std::optional<std::uint16_t> SimSystemInfo::user_default_ui_language() {
  return parts_.settings.ui_language();
}

std::optional<std::uint64_t> SimSystemInfo::total_physical_memory() {
  return parts_.settings.physical_memory();
}

std::optional<std::string> SimSystemInfo::computer_name() {
  return parts_.environment().get("COMPUTERNAME");
}

std::optional<std::uint64_t> SimSystemInfo::first_mac_address() {
  return parts_.settings.hardware().mac_address;
}

std::optional<std::vector<platform::ServiceEntry>> SimSystemInfo::services() {
  // Own-process and shared-process services; drivers have the lower type bits.
  constexpr std::uint32_t kWin32ServiceTypes = 0x30;
  const auto names = parts_.store.subkeys(Hive::local_machine, kServicesKey);
  if (!names.ok()) return std::nullopt;
  std::vector<platform::ServiceEntry> entries;
  for (const auto& name : names.value) {
    const auto type = parts_.store.read(Hive::local_machine, service_key(name), "Type");
    const auto bits = type.ok() ? type.value.as<std::uint32_t>() : std::nullopt;
    if (!bits || (*bits & kWin32ServiceTypes) == 0) continue;
    entries.push_back({name, parts_.services.running(name)});
  }
  return entries;
}

std::optional<std::string> SimSystemInfo::signed_in_user() {
  const auto user = parts_.environment().get("USERNAME");
  const auto computer = parts_.environment().get("COMPUTERNAME");
  if (!user || !computer) return std::nullopt;
  return *computer + "\\" + *user;
}

}  // namespace sim

// The PowerShell scripts of the app packages: Get-AppxPackage with Remove-AppxPackage for the
// signed-in user, the provisioned packages, the wildcard pass and the re-registration from the
// machine's package store.
#include <algorithm>
#include <array>
#include <regex>
#include <string>

#include <fmt/format.h>

#include "platform/sim/state/app_store.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/app_tools.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr auto kPatterns = std::to_array<std::string_view>({
    "*CandyCrush*",
    "*BubbleWitch3Saga*",
    "*Netflix*",
    "*Facebook*",
    "*Twitter*",
    "*Flipboard*",
    "*Viber*",
    "*Hulu*",
    "*LinkedInForWindows*",
    "*AdobePhotoshopExpress*",
    "*HotspotShieldFreeVPN*",
    "*Duolingo*",
    "*PandoraMediaInc*",
    "*RoyalRevolt*",
    "*EclipseManager*",
    "*ActiproSoftwareLLC*",
    "*Wunderlist*",
    "*ACGMediaPlayer*",
    "*OneCalendar*",
    "*HiddenCityMysteryofShadows*",
    "*HiddenCity*",
    "*Microsoft.Advertising.Xaml*",
});

const std::regex kRemoveUserPackage(
    R"re(Get-AppxPackage -Name "([^"]+)" \| Remove-AppxPackage -ErrorAction SilentlyContinue)re");
const std::regex kRemoveProvisioned(
    R"re(Get-AppxProvisionedPackage -Online \| Where-Object \{\$_\.DisplayName -eq "([^"]+)"\} \| )re"
    R"re(Remove-AppxProvisionedPackage -Online -ErrorAction SilentlyContinue)re");
const std::regex kReregister(
    R"re(\$pkg = Get-AppxPackage -AllUsers -Name "([^"]+)" \| Select-Object -First 1; if \(\$pkg\) )re"
    R"re(\{ Add-AppxPackage -Register "\$\(\$pkg\.InstallLocation\)\\AppxManifest\.xml" )re"
    R"re(-DisableDevelopmentMode -ErrorAction Stop; exit 0 \} else \{ exit 1 \})re");

std::string pattern_script() {
  std::string quoted;
  for (const auto pattern : kPatterns) {
    quoted += fmt::format("{}\"{}\"", quoted.empty() ? "" : ", ", pattern);
  }
  return fmt::format(
      "$patterns = @({}); foreach ($p in $patterns) {{ Get-AppxPackage | Where-Object "
      "{{$_.Name -like $p}} | Remove-AppxPackage -ErrorAction SilentlyContinue }}",
      quoted);
}

// PowerShell's -like for patterns of literal text and "*", case-insensitive.
bool like(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (like(text.substr(i), pattern.substr(1))) return true;
    }
    return false;
  }
  return !text.empty() && to_lower(text.substr(0, 1)) == to_lower(pattern.substr(0, 1)) &&
         like(text.substr(1), pattern.substr(1));
}

std::vector<std::string> user_packages(const Session& session) {
  return session.parts.store.subkeys(Hive::current_user, kPackageRepositoryKey).value;
}

void remove_user_package(const Session& session, const std::string& full_name) {
  (void)session.parts.store.delete_tree(Hive::current_user,
                                        std::string(kPackageRepositoryKey) + "\\" + full_name);
}

Execution remove_named(const Session& session, const std::string& name) {
  for (const auto& full_name : user_packages(session)) {
    if (iequals(package_name(full_name), name)) remove_user_package(session, full_name);
  }
  return finished(0, "");
}

Execution remove_provisioned(const Session& session, const std::string& name) {
  if (!session.admin) {
    return finished(1, "",
                    "Get-AppxProvisionedPackage : The requested operation requires elevation.\r\n");
  }
  for (const auto& full_name : session.parts.apps.provisioned()) {
    if (iequals(package_name(full_name), name)) session.parts.apps.remove_provisioned(full_name);
  }
  return finished(0, "");
}

Execution remove_by_patterns(const Session& session) {
  for (const auto& full_name : user_packages(session)) {
    const std::string name = package_name(full_name);
    if (std::ranges::any_of(kPatterns, [&](std::string_view p) { return like(name, p); })) {
      remove_user_package(session, full_name);
    }
  }
  return finished(0, "");
}

Execution reregister(const Session& session, const std::string& name) {
  if (!session.admin) {
    return finished(1, "",
                    "Get-AppxPackage : Access is denied.\r\nAccess is denied. (Exception from "
                    "HRESULT: 0x80070005 (E_ACCESSDENIED))\r\n");
  }
  std::vector<std::string> candidates = user_packages(session);
  for (const auto& full_name : session.parts.apps.other_users()) candidates.push_back(full_name);
  for (const auto& full_name : session.parts.apps.provisioned()) candidates.push_back(full_name);
  const auto found = std::ranges::find_if(
      candidates, [&](const std::string& full) { return iequals(package_name(full), name); });
  if (found == candidates.end()) return finished(1, "");
  register_user_package(session, *found);
  return finished(0, "");
}

}  // namespace

void register_user_package(const Session& session, const std::string& full_name) {
  const std::string key = std::string(kPackageRepositoryKey) + "\\" + full_name;
  (void)session.parts.store.write(Hive::current_user, key, "PackageRootFolder",
                                  RegValue::sz(install_location(full_name)));
  (void)session.parts.store.write(Hive::current_user, key, "PackageID", RegValue::sz(full_name));
}

std::optional<Execution> run_package_script(const Session& session, const std::string& script) {
  std::smatch match;
  if (std::regex_match(script, match, kRemoveUserPackage)) return remove_named(session, match[1]);
  if (std::regex_match(script, match, kRemoveProvisioned)) {
    return remove_provisioned(session, match[1]);
  }
  if (std::regex_match(script, match, kReregister)) return reregister(session, match[1]);
  if (script == pattern_script()) return remove_by_patterns(session);
  return std::nullopt;
}

}  // namespace sim

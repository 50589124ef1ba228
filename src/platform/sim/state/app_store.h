#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The signed-in user's app packages are the subkeys of this HKCU key, named by full name.
inline constexpr std::string_view kPackageRepositoryKey =
    R"(SOFTWARE\Classes\Local Settings\Software\Microsoft\Windows\CurrentVersion\AppModel\Repository\Packages)";
inline constexpr std::string_view kWindowsAppsFolder = R"(C:\Program Files\WindowsApps)";

// "Microsoft.BingNews" of "Microsoft.BingNews_4.55.62231.0_x64__8wekyb3d8bbwe".
[[nodiscard]] std::string package_name(std::string_view full_name);
[[nodiscard]] std::string install_location(std::string_view full_name);

// How one winget install ends. A run longer than the caller's time-out is ended there, before
// it installed anything.
struct WingetOutcome {
  int exit_code = 0;
  std::string err;
  std::chrono::milliseconds duration{0};
  bool installs = true;

  [[nodiscard]] static WingetOutcome hang() { return {0, {}, std::chrono::hours(1), false}; }
  bool operator==(const WingetOutcome&) const = default;
};

// The machine's side of app packages: what is provisioned for new users, what other accounts
// have registered, the Store catalogue that winget installs from and scripted winget results.
class AppStore {
 public:
  [[nodiscard]] std::set<std::string> provisioned() const;
  void set_provisioned(std::set<std::string> full_names);
  bool remove_provisioned(std::string_view full_name);

  [[nodiscard]] std::set<std::string> other_users() const;
  void set_other_users(std::set<std::string> full_names);

  // Store product id (or winget package id) to the package full name it installs.
  [[nodiscard]] std::optional<std::string> catalogue_package(std::string_view id) const;
  void set_catalogue(std::map<std::string, std::string> entries);
  [[nodiscard]] std::map<std::string, std::string> catalogue() const;

  void set_winget_outcome(std::string id, WingetOutcome outcome);
  [[nodiscard]] std::optional<WingetOutcome> winget_outcome(std::string_view id) const;

 private:
  mutable std::mutex mutex_;  // guards the members below
  std::set<std::string> provisioned_;
  std::set<std::string> other_users_;
  std::map<std::string, std::string, std::less<>> catalogue_;
  std::map<std::string, WingetOutcome, std::less<>> winget_outcomes_;
};

}  // namespace sim

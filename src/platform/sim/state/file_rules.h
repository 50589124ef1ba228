#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Who may list a folder, and who may delete, rename or change what is below it.
struct FileRule {
  std::string prefix;     // a Windows folder ("C:\Windows\Temp"); the rule covers all below it
  bool everyone = false;  // false: only a standard user is refused
  bool deny_list = false;
  bool deny_change = false;
};

// The folder permissions of the simulated PC: stock rows as on Windows (a standard user can
// neither list C:\Windows\Temp nor delete in the Windows and program folders) plus rows that
// tests add.
class FileRules {
 public:
  FileRules();
  void add(FileRule rule);
  [[nodiscard]] bool may_list(std::string_view windows_path, bool admin) const;
  [[nodiscard]] bool may_change(std::string_view windows_path, bool admin) const;

 private:
  [[nodiscard]] bool refused(std::string_view windows_path, bool admin, bool FileRule::*what) const;

  mutable std::mutex mutex_;  // guards rules_
  std::vector<FileRule> rules_;
};

}  // namespace sim

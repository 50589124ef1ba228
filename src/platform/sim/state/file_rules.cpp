/*
 * Decides whether a caller may list or change a Windows path by testing it against a list of
 * refusals. Both questions go through one scan that differs only in the flag it reads. A path that
 * no row covers is allowed, and no row can give back what another refuses, so the order of rows
 * does not matter.
 */
#include "platform/sim/state/file_rules.h"

#include <array>

#include "platform/sim/state/sandbox_fs.h"
#include "platform/sim/text.h"

namespace sim {
namespace {

struct StockRule {
  std::string_view prefix;
  bool deny_list;
};

// Folders a standard user may not change; the first may not even be listed.
constexpr std::array<StockRule, 7> kStockRules = {{
    {R"(C:\Windows\Temp)", true},
    {R"(C:\Windows\SoftwareDistribution)", false},
    {R"(C:\Windows\System32)", false},
    {R"(C:\Program Files)", false},
    {R"(C:\Program Files (x86))", false},
    {R"(C:\ProgramData\Microsoft)", false},
    {R"(C:\Users\Public\Desktop)", false},
}};

// The prefix must end at a folder boundary: "C:\Program Files" covers itself and "C:\Program
// Files\App", but not "C:\Program Files (x86)", which needs its own row.
bool covers(std::string_view prefix, std::string_view path) {
  if (!istarts_with(path, prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '\\';
}

}  // namespace

FileRules::FileRules() {
  // The values follow FileRule's field order: everyone is false, so administrators pass, and
  // deny_change is true for each stock row.
  for (const auto& rule : kStockRules)
    rules_.push_back({std::string(rule.prefix), false, rule.deny_list, true});
}

void FileRules::add(FileRule rule) {
  // refused normalises the path it is asked about, so the prefix needs the same form for the text
  // comparison to match.
  rule.prefix = normalise_windows_path(rule.prefix);
  std::lock_guard guard(mutex_);
  rules_.push_back(std::move(rule));
}

bool FileRules::may_list(std::string_view windows_path, bool admin) const {
  return !refused(windows_path, admin, &FileRule::deny_list);
}

bool FileRules::may_change(std::string_view windows_path, bool admin) const {
  return !refused(windows_path, admin, &FileRule::deny_change);
}

bool FileRules::refused(std::string_view windows_path, bool admin, bool FileRule::*what) const {
  const std::string path = normalise_windows_path(windows_path);
  std::lock_guard guard(mutex_);
  for (const auto& rule : rules_) {
    if (rule.*what && (rule.everyone || !admin) && covers(rule.prefix, path)) return true;
  }
  return false;
}

}  // namespace sim

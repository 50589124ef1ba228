#include "auto_booster_service/whitelist_dialog.h"

#include <algorithm>

#include <fmt/format.h>

#include "utils/booster/booster_rules.h"
#include "utils/encoding.h"

namespace auto_booster {
namespace {

// Removes every entry equal to `name` ignoring case; true when one was there.
bool remove_all(std::vector<std::string>& list, const std::string& name) {
  const std::string lower = utils::ascii_lower(name);
  return std::erase_if(list, [&](const std::string& e) { return utils::ascii_lower(e) == lower; }) >
         0;
}

}  // namespace

void apply_whitelist_edits(const std::vector<WhitelistEdit>& edits, WhitelistLists& lists,
                           std::vector<std::string>* log) {
  const auto note = [&](std::string line) {
    if (log) log->push_back(std::move(line));
  };
  for (const auto& edit : edits) {
    if (edit.kind == WhitelistEdit::Kind::add) {
      if (booster::contains_ignoring_case(lists.whitelist, edit.name) ||
          booster::contains_ignoring_case(lists.remembered_whitelist, edit.name)) {
        continue;
      }
      lists.whitelist.push_back(edit.name);
      note(fmt::format("Added to whitelist: {}", edit.name));
      continue;
    }
    if (remove_all(lists.whitelist, edit.name)) {
      note(fmt::format("Removed from whitelist: {}", edit.name));
    }
    if (remove_all(lists.remembered_whitelist, edit.name)) {
      note(fmt::format("Removed from remembered whitelist: {}", edit.name));
    }
  }
}

WhitelistDialog::WhitelistDialog(std::vector<RunningApp> apps,
                                 std::vector<RunningProcess> processes,
                                 std::vector<WhitelistedItem> whitelisted)
    : apps_(std::move(apps)),
      processes_(std::move(processes)),
      whitelisted_(std::move(whitelisted)),
      whitelist_ticks_(whitelisted_.size(), true) {
  for (const auto& app : apps_) ticks_.try_emplace(app.process, app.whitelisted);
  for (const auto& process : processes_) ticks_.try_emplace(process.name, process.whitelisted);
  for (const auto& item : whitelisted_) {
    if (const auto it = ticks_.find(item.process); it != ticks_.end()) it->second = true;
  }
}

bool WhitelistDialog::ticked(const std::string& name) const {
  const auto it = ticks_.find(name);
  return it != ticks_.end() && it->second;
}

void WhitelistDialog::set_ticked(const std::string& name, bool ticked) {
  if (const auto it = ticks_.find(name); it != ticks_.end()) it->second = ticked;
}

bool WhitelistDialog::whitelist_row_ticked(std::size_t row) const {
  return row < whitelist_ticks_.size() && whitelist_ticks_[row];
}

void WhitelistDialog::set_whitelist_row_ticked(std::size_t row, bool ticked) {
  if (row < whitelist_ticks_.size()) whitelist_ticks_[row] = ticked;
}

std::vector<WhitelistEdit> WhitelistDialog::edits() const {
  std::vector<WhitelistEdit> edits;
  std::vector<std::string> seen;
  const auto tick = [&](const std::string& name) {
    if (std::ranges::find(seen, name) != seen.end()) return;
    seen.push_back(name);
    edits.push_back({ticked(name) ? WhitelistEdit::Kind::add : WhitelistEdit::Kind::remove, name});
  };
  for (const auto& app : apps_) tick(app.process);
  for (const auto& process : processes_) tick(process.name);
  for (std::size_t row = 0; row < whitelisted_.size(); ++row) {
    if (!whitelist_ticks_[row]) {
      edits.push_back({WhitelistEdit::Kind::remove, whitelisted_[row].process});
    }
  }
  return edits;
}

}  // namespace auto_booster

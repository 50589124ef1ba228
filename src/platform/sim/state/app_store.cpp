/*
 * Keeps the package sets, the catalogue and the scripted winget results behind one mutex. Getters
 * hand out copies, and the setters for the sets and the catalogue replace the whole collection.
 * Names and ids are matched exactly, letter case included.
 */
#include "platform/sim/state/app_store.h"

namespace sim {

std::string package_name(std::string_view full_name) {
  // Without an underscore find returns npos, and substr then yields the whole name.
  return std::string(full_name.substr(0, full_name.find('_')));
}

std::string install_location(std::string_view full_name) {
  return std::string(kWindowsAppsFolder) + "\\" + std::string(full_name);
}

std::set<std::string> AppStore::provisioned() const {
  std::lock_guard guard(mutex_);
  return provisioned_;
}

void AppStore::set_provisioned(std::set<std::string> full_names) {
  std::lock_guard guard(mutex_);
  provisioned_ = std::move(full_names);
}

bool AppStore::remove_provisioned(std::string_view full_name) {
  // This set has no transparent comparator, so erasing by key needs a real std::string.
  std::lock_guard guard(mutex_);
  return provisioned_.erase(std::string(full_name)) > 0;
}

std::set<std::string> AppStore::other_users() const {
  std::lock_guard guard(mutex_);
  return other_users_;
}

void AppStore::set_other_users(std::set<std::string> full_names) {
  std::lock_guard guard(mutex_);
  other_users_ = std::move(full_names);
}

std::optional<std::string> AppStore::catalogue_package(std::string_view id) const {
  std::lock_guard guard(mutex_);
  const auto it = catalogue_.find(id);
  if (it == catalogue_.end()) return std::nullopt;
  return it->second;
}

void AppStore::set_catalogue(std::map<std::string, std::string> entries) {
  std::lock_guard guard(mutex_);
  // The member map uses std::less<> to allow string_view lookups, which makes it a different type
  // from the parameter, so the entries are copied over.
  catalogue_ = {entries.begin(), entries.end()};
}

std::map<std::string, std::string> AppStore::catalogue() const {
  std::lock_guard guard(mutex_);
  return {catalogue_.begin(), catalogue_.end()};
}

void AppStore::set_winget_outcome(std::string id, WingetOutcome outcome) {
  std::lock_guard guard(mutex_);
  winget_outcomes_[std::move(id)] = std::move(outcome);
}

std::optional<WingetOutcome> AppStore::winget_outcome(std::string_view id) const {
  std::lock_guard guard(mutex_);
  const auto it = winget_outcomes_.find(id);
  // No entry means nothing was scripted for this id, which differs from a stored default outcome
  // with exit code 0.
  if (it == winget_outcomes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace sim

#include "auto_booster_service/confirmation_dialog.h"

#include <algorithm>

#include <fmt/format.h>

namespace auto_booster {
namespace {

// The names of the rows, each once, in row order.
std::vector<std::string> names_in_order(const std::vector<Candidate>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) {
    if (std::ranges::find(names, row.name) == names.end()) names.push_back(row.name);
  }
  return names;
}

}  // namespace

ProcessConfirmationDialog::ProcessConfirmationDialog(std::vector<Candidate> processes,
                                                     std::string game_name)
    : processes_(std::move(processes)), game_name_(std::move(game_name)) {
  for (const auto& row : processes_) {
    kill_vars_[row.name] = true;
    whitelist_vars_[row.name] = false;
  }
}

std::string ProcessConfirmationDialog::title() const {
  return fmt::format("Game Detected: {}", game_name_);
}

std::string ProcessConfirmationDialog::subtitle() const {
  return fmt::format("Found {} processes using more than 50 MB RAM.\nSelect which ones to close:",
                     processes_.size());
}

std::string ProcessConfirmationDialog::row_text(const Candidate& candidate) {
  return fmt::format("{} - {:.0f} MB", candidate.name, candidate.ram_mb);
}

bool ProcessConfirmationDialog::kill(const std::string& name) const {
  const auto it = kill_vars_.find(name);
  return it != kill_vars_.end() && it->second;
}

bool ProcessConfirmationDialog::whitelisted(const std::string& name) const {
  const auto it = whitelist_vars_.find(name);
  return it != whitelist_vars_.end() && it->second;
}

void ProcessConfirmationDialog::_on_kill_toggle(const std::string& name, bool ticked) {
  if (!kill_vars_.contains(name)) return;
  kill_vars_[name] = ticked;
  if (ticked) whitelist_vars_[name] = false;
}

void ProcessConfirmationDialog::_toggle_whitelist(const std::string& name) {
  if (!whitelist_vars_.contains(name)) return;
  const bool marked = !whitelist_vars_[name];
  whitelist_vars_[name] = marked;
  if (marked) kill_vars_[name] = false;
}

ConfirmationAnswer ProcessConfirmationDialog::_on_confirm() const {
  ConfirmationAnswer answer;
  for (const auto& name : names_in_order(processes_)) {
    if (kill(name)) answer.kill.push_back(name);
    if (whitelisted(name)) answer.whitelist.push_back(name);
  }
  answer.remember = remember_var_;
  return answer;
}

}  // namespace auto_booster

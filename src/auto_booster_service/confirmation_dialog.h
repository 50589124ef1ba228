#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace auto_booster {

// A process aggressive mode may close, as the confirmation dialog lists it.
struct Candidate {
  std::string name;  // as Windows reports it
  std::uint32_t pid = 0;
  std::optional<std::string> exe;
  double ram_mb = 0;
  bool auto_kill = false;  // its name is in remembered_kill

  bool operator==(const Candidate&) const = default;
};

// What the user confirmed: the names to close and to whitelist, in row order, and whether the
// choices are remembered.
struct ConfirmationAnswer {
  std::vector<std::string> kill;
  std::vector<std::string> whitelist;
  bool remember = true;

  bool operator==(const ConfirmationAnswer&) const = default;
};

// The confirmation dialog's content and its rules, apart from any window: one row per
// candidate, and per name a close tick (set at start) and a whitelist mark (clear at start).
// Rows of one name share them.
class ProcessConfirmationDialog {
 public:
  ProcessConfirmationDialog(std::vector<Candidate> processes, std::string game_name);

  [[nodiscard]] const std::vector<Candidate>& processes() const noexcept { return processes_; }
  [[nodiscard]] const std::string& game_name() const noexcept { return game_name_; }
  [[nodiscard]] std::string title() const;
  [[nodiscard]] std::string subtitle() const;
  // "{name} - {ram} MB" for a row.
  [[nodiscard]] static std::string row_text(const Candidate& candidate);

  [[nodiscard]] bool kill(const std::string& name) const;
  [[nodiscard]] bool whitelisted(const std::string& name) const;
  [[nodiscard]] bool remember() const noexcept { return remember_var_; }
  void set_remember(bool remember) noexcept { remember_var_ = remember; }

  // The close tick set or cleared by the user; setting it clears the whitelist mark.
  void _on_kill_toggle(const std::string& name, bool ticked);
  // Flips the whitelist mark; a set mark clears the close tick, a cleared one leaves it clear.
  void _toggle_whitelist(const std::string& name);
  [[nodiscard]] ConfirmationAnswer _on_confirm() const;

 private:
  std::vector<Candidate> processes_;
  std::string game_name_;
  std::map<std::string, bool> kill_vars_;
  std::map<std::string, bool> whitelist_vars_;
  bool remember_var_ = true;
};

}  // namespace auto_booster

#pragma once

#include <map>
#include <string>
#include <vector>

namespace auto_booster {

// A running known application (Apps tab).
struct RunningApp {
  std::string process;  // the process name as reported
  std::string name;
  std::string icon;
  std::string category;
  double ram_mb = 0;
  bool whitelisted = false;
};

// A running process of at least 20 MB that nothing protects (Processes tab).
struct RunningProcess {
  std::string name;
  double ram_mb = 0;
  bool whitelisted = false;
};

// An entry of whitelist or remembered_whitelist (Whitelist tab).
struct WhitelistedItem {
  std::string process;  // the stored text
  std::string name;
  std::string icon;
  std::string category;
  std::string source;  // "whitelist" or "remembered"
};

// The two lists the dialog edits.
struct WhitelistLists {
  std::vector<std::string> whitelist;
  std::vector<std::string> remembered_whitelist;

  bool operator==(const WhitelistLists&) const = default;
};

// One step of a save, applied in order: add a name to `whitelist` unless either list holds it,
// or remove every entry equal to it (ignoring case) from both lists.
struct WhitelistEdit {
  enum class Kind { add, remove };
  Kind kind = Kind::add;
  std::string name;

  bool operator==(const WhitelistEdit&) const = default;
};

// Applies the edits; each change is described in `log` ("Added to whitelist: ..." and the
// like) when it is given.
void apply_whitelist_edits(const std::vector<WhitelistEdit>& edits, WhitelistLists& lists,
                           std::vector<std::string>* log = nullptr);

// The whitelist dialog's content and ticks, apart from any window. The Apps and Processes tabs
// share one tick per name text; the Whitelist tab has a tick per row, set at start, and sets
// the tick of the other tabs that has its stored text.
class WhitelistDialog {
 public:
  WhitelistDialog(std::vector<RunningApp> apps, std::vector<RunningProcess> processes,
                  std::vector<WhitelistedItem> whitelisted);

  [[nodiscard]] const std::vector<RunningApp>& apps() const noexcept { return apps_; }
  [[nodiscard]] const std::vector<RunningProcess>& processes() const noexcept { return processes_; }
  [[nodiscard]] const std::vector<WhitelistedItem>& whitelisted() const noexcept {
    return whitelisted_;
  }

  [[nodiscard]] bool ticked(const std::string& name) const;
  void set_ticked(const std::string& name, bool ticked);
  [[nodiscard]] bool whitelist_row_ticked(std::size_t row) const;
  void set_whitelist_row_ticked(std::size_t row, bool ticked);

  // The edits "Save Whitelist" makes: the Apps ticks in row order, then the Processes ticks of
  // names not seen yet, then the cleared rows of the Whitelist tab.
  [[nodiscard]] std::vector<WhitelistEdit> edits() const;

 private:
  std::vector<RunningApp> apps_;
  std::vector<RunningProcess> processes_;
  std::vector<WhitelistedItem> whitelisted_;
  std::map<std::string, bool> ticks_;
  std::vector<bool> whitelist_ticks_;
};

}  // namespace auto_booster

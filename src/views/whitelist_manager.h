#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>

#include "views/overlay_host.h"
#include "views/view_context.h"

class QCheckBox;
class QVBoxLayout;
class QWidget;

namespace utils {
class AutoGameBooster;
}

namespace views {

// One row of the dialog's lists.
struct WhitelistRow {
  std::string process;  // as the process list or the setting spells it
  std::string name;     // the display name
  std::string icon;
  std::string category;
  double ram_mb = 0;
  bool whitelisted = false;
  std::string source;  // whitelisted items: "whitelist" or "remembered"
};

// What a save will do.
struct PendingChanges {
  std::vector<std::string> add;
  std::vector<std::string> remove;
  std::vector<std::string> remove_remembered;
};

// The three lists of one opening: running known applications, running processes of 20 MB and
// more, and the whitelisted names of both lists.
struct WhitelistLists {
  std::vector<WhitelistRow> apps;
  std::vector<WhitelistRow> processes;
  std::vector<WhitelistRow> whitelisted;
};

// Made from the process list and the two setting lists (a worker's job: it walks every
// process).
[[nodiscard]] WhitelistLists make_whitelist_lists(platform::Processes& processes,
                                                  const std::vector<std::string>& whitelist,
                                                  const std::vector<std::string>& remembered);

// The dialog of the auto booster panel's Manage box: tick the names the boosters must never
// close. Each opening reads the settings and the process list of that moment (the list on a
// worker); a save writes both lists through the in-app booster.
class WhitelistManagerDialog {
 public:
  WhitelistManagerDialog(ViewContext& context, utils::AutoGameBooster& booster,
                         std::function<void()> update_whitelist_count);

  void show();
  [[nodiscard]] OverlayDialog* dialog() const { return dialog_; }
  [[nodiscard]] const PendingChanges& pending() const { return pending_; }

  // The ticks (the tabs' handlers).
  void on_row_toggle(const std::string& name, bool was_whitelisted, bool ticked);
  void on_item_toggle(const std::string& name, const std::string& source, bool ticked);
  void select_tab(int index);
  void save();
  void close();

 private:
  void open(const WhitelistLists& lists);
  [[nodiscard]] QWidget* build_apps_tab(const std::vector<WhitelistRow>& apps);
  [[nodiscard]] QWidget* build_processes_tab(const std::vector<WhitelistRow>& processes);
  [[nodiscard]] QWidget* build_whitelist_tab(const std::vector<WhitelistRow>& items);
  [[nodiscard]] QWidget* row_widget(const WhitelistRow& row, const QString& label, int size,
                                    bool show_memory);
  [[nodiscard]] QString text(std::string_view key) const;

  ViewContext& ctx_;
  utils::AutoGameBooster& booster_;
  std::function<void()> update_whitelist_count_;
  QPointer<OverlayDialog> dialog_;
  std::vector<QWidget*> tabs_;       // the three tab contents, built once per opening
  std::vector<QWidget*> tab_boxes_;  // the three tab boxes
  QVBoxLayout* content_ = nullptr;
  PendingChanges pending_;
  std::string lang_;
};

}  // namespace views

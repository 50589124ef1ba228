// The whitelist manager dialog of the auto booster panel.
#include "views/whitelist_manager.h"

#include <algorithm>
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "utils/booster/auto_game_booster.h"
#include "utils/booster/booster_rules.h"
#include "utils/booster/booster_tables.h"
#include "utils/booster/relaunch.h"
#include "utils/encoding.h"
#include "utils/numbers.h"
#include "views/icons.h"
#include "views/ui_helpers.h"
#include "views/widget_kit.h"

namespace views {
namespace {

using utils::ascii_lower;

// The limit is inclusive: a process at exactly 20 MB is listed, one at 19.9 MB is not.
constexpr double kMinProcessMb = 20;
// Applied when the Processes tab is built, not when its list is made, so the list itself may be
// longer.
constexpr std::size_t kShownProcesses = 30;
// Stands in for whitelisted names that match no known application.
constexpr const char* kOtherIcon = "⚙️";
// The keyboard focus marks, as the application's other dialogs draw them.
const QString kFocusFill = QStringLiteral("rgba(255, 255, 255, 24)");
const QString kFocusBorder = QStringLiteral("rgba(255, 255, 255, 160)");

// Never offered on the Processes tab.
const std::set<std::string, std::less<>> kNeverOffered = {
    "system",           "registry",
    "dwm.exe",          "smss.exe",
    "csrss.exe",        "lsass.exe",
    "svchost.exe",      "wininit.exe",
    "explorer.exe",     "services.exe",
    "winlogon.exe",     "steam.exe",
    "steamservice.exe", "epicgameslauncher.exe",
    "torvane.exe",      "auto_booster_service.exe"};

// Keeps the list free of exact duplicates and in the order of the clicks. The comparison is
// case-sensitive, which suits names that come from the same row each time.
void add_once(std::vector<std::string>& list, const std::string& name) {
  if (std::ranges::find(list, name) == list.end()) list.push_back(name);
}

// Erases every exact match; a name that is not in the list changes nothing.
void take_out(std::vector<std::string>& list, const std::string& name) { std::erase(list, name); }

// Orders by category first so that rows of one category stand together: the tab builders start a
// heading wherever the category changes. The comparison is by bytes, so "Zeta" sorts before
// "alpha".
bool by_category_then_name(const WhitelistRow& a, const WhitelistRow& b) {
  return std::tie(a.category, a.name) < std::tie(b.category, b.name);
}

QLabel* heading(const std::string& category, const utils::ColorTable& colors) {
  QLabel* label = make_weighted_text(to_qstring("─── " + category + " ───"), 12, QFont::DemiBold,
                                     colors, "text_muted");
  label->setContentsMargins(0, 10, 0, 5);
  return label;
}

}  // namespace

// Walks the processes once to fill the application and process lists, then goes through the two
// setting lists for the third. It touches no widgets, which lets show() run it on a worker.
WhitelistLists make_whitelist_lists(platform::Processes& processes,
                                    const std::vector<std::string>& whitelist,
                                    const std::vector<std::string>& remembered) {
  // A row counts as whitelisted when either list holds its name, whatever the case, since the
  // system and the settings may spell it differently.
  const auto whitelisted = [&](const std::string& name) {
    return booster::contains_ignoring_case(whitelist, name) ||
           booster::contains_ignoring_case(remembered, name);
  };
  WhitelistLists lists;
  // Two separate sets of lower-cased names: a process may appear on both the Apps and the
  // Processes tab, but once on each.
  std::set<std::string> apps_seen;
  std::set<std::string> processes_seen;
  const auto list = processes.list_processes();
  // If the process list can't be read, the loop runs over nothing. The first two lists stay empty
  // and the whitelisted names are still listed below.
  for (const auto& entry : list.value_or(std::vector<platform::ProcessEntry>{})) {
    if (entry.name.empty()) continue;
    const std::string lower = ascii_lower(entry.name);
    const auto ram = booster::process_memory_mb(processes, entry.pid);
    // This comes before either set records the name, so another instance whose memory can be read
    // may still supply the row.
    if (!ram) continue;  // gone or denied
    // The name is recorded only when it is a known application. The first readable instance gives
    // the row its memory figure; later ones are passed over. The 20 MB limit and the list of names
    // never offered don't apply here.
    if (const auto* app = booster::find_known_app(lower); app && apps_seen.insert(lower).second) {
      lists.apps.push_back({entry.name,
                            std::string(app->name),
                            std::string(app->icon),
                            std::string(app->category),
                            *ram,
                            whitelisted(entry.name),
                            {}});
    }
    // The insert stands last so that an instance that is too small doesn't use up the name. With
    // game.exe at 5, 300 and 900 MB in that order, the first is skipped, the second makes the row
    // with 300 MB and the third is a duplicate; the figures are not added up.
    if (!kNeverOffered.contains(lower) && *ram >= kMinProcessMb &&
        processes_seen.insert(lower).second) {
      lists.processes.push_back(
          {entry.name, entry.name, {}, {}, *ram, whitelisted(entry.name), {}});
    }
  }
  std::ranges::stable_sort(lists.apps, by_category_then_name);
  // Largest first, so the cut to kShownProcesses keeps the heaviest processes. Equal figures stay
  // in process list order.
  std::ranges::stable_sort(lists.processes, std::greater<>(), &WhitelistRow::ram_mb);
  std::set<std::string> items_seen;
  // The whitelist goes first, so a name held by both lists gives one row marked "whitelist". With
  // Foo.exe in the whitelist and foo.exe and bar.exe remembered, the rows are Foo.exe from the
  // whitelist and bar.exe from the remembered names.
  for (const auto* source : {&whitelist, &remembered}) {
    for (const auto& stored : *source) {
      const std::string lower = ascii_lower(stored);
      if (!items_seen.insert(lower).second) continue;
      // Starts as an unknown name that shows as stored. The memory of 0 is a filler, as the
      // Whitelist tab shows none.
      WhitelistRow item{stored, stored, kOtherIcon, "Other", 0, true, {}};
      // Only the display fields change. The process field keeps the stored spelling, which the
      // toggle handler later passes on for removal.
      if (const auto* app = booster::find_known_app(lower)) {
        item.name = app->name;
        item.icon = app->icon;
        item.category = app->category;
      }
      item.source =
          std::ranges::find(whitelist, stored) != whitelist.end() ? "whitelist" : "remembered";
      lists.whitelisted.push_back(std::move(item));
    }
  }
  std::ranges::stable_sort(lists.whitelisted, by_category_then_name);
  return lists;
}

// The context and the booster are kept by reference and must outlive this object. The callback may
// be empty; save() tests it before the call.
WhitelistManagerDialog::WhitelistManagerDialog(ViewContext& context,
                                               utils::AutoGameBooster& booster,
                                               std::function<void()> update_whitelist_count)
    : ctx_(context),
      booster_(booster),
      update_whitelist_count_(std::move(update_whitelist_count)) {}

// Looks up the text in the language that show() stored, so one opening uses one language
// throughout.
QString WhitelistManagerDialog::text(std::string_view key) const {
  return to_qstring(ctx_.get_text(key, lang_));
}

// Reads the settings here, has the lists made on a worker, then hands them to open() through
// post_to_ui. The dialog therefore isn't there yet when this returns.
void WhitelistManagerDialog::show() {
  // A second call replaces the open dialog rather than stacking another on it.
  if (dialog_ && ctx_.overlays.is_open(dialog_)) ctx_.overlays.remove_dialog(dialog_);
  lang_ = ctx_.get_lang();
  const auto settings = booster_.get_settings();
  const auto whitelist = booster::setting_list(settings, "whitelist");
  const auto remembered = booster::setting_list(settings, "remembered_whitelist");
  // The walk of the process list runs on a worker; the dialog opens when it is done.
  QPointer<QWidget> page = ctx_.page;
  // The worker uses this object by reference, so it has to stay alive until the walk ends. The two
  // setting lists are copied into the worker instead.
  auto& processes = booster_.windows().processes();
  start_daemon_thread(QStringLiteral("whitelist_lists"),
                      [this, page, &processes, whitelist, remembered] {
                        auto lists = make_whitelist_lists(processes, whitelist, remembered);
                        // With the page gone there is nothing to open the dialog on, and the lists
                        // are dropped.
                        if (!page) return;
                        // Widgets may only be made on the UI thread, so the worker passes the
                        // finished lists on and builds nothing itself.
                        post_to_ui(page, [this, lists = std::move(lists)] { open(lists); });
                      });
}

// Builds a row for the Apps or the Processes tab; show_memory adds the memory figure and tightens
// the margins.
QWidget* WhitelistManagerDialog::row_widget(const WhitelistRow& row, const QString& label, int size,
                                            bool show_memory) {
  const auto& colors = ctx_.colors;
  auto* widget = new QWidget;
  auto* layout = row_layout(8);
  layout->setContentsMargins(0, show_memory ? 1 : 2, 0, show_memory ? 1 : 2);
  QCheckBox* box = make_checkbox(label, size, colors, row.whitelisted ? "accent" : "text_primary");
  box->setObjectName(QStringLiteral("whitelist_tick_") + to_qstring(row.process));
  box->setChecked(row.whitelisted);
  // Copies for the click handler, because the row belongs to lists that don't last as long as the
  // checkbox.
  const std::string name = row.process;
  const bool was = row.whitelisted;
  // Listens to clicked, which setChecked() doesn't emit, so setting the first state records no
  // change.
  QObject::connect(box, &QCheckBox::clicked,
                   [this, name, was, box] { on_row_toggle(name, was, box->isChecked()); });
  layout->addWidget(box);
  layout->addStretch(1);
  if (show_memory) {
    layout->addWidget(make_text(to_qstring(utils::format_fixed(row.ram_mb, 0) + " MB"), 11, colors,
                                "text_muted"));
  }
  // This mark and the accent colour show what was stored at opening. They don't follow later
  // clicks; the box itself does.
  if (row.whitelisted)
    layout->addWidget(make_text(QStringLiteral("✓"), 12, colors, "accent", true));
  widget->setLayout(layout);
  return widget;
}

QWidget* WhitelistManagerDialog::build_apps_tab(const std::vector<WhitelistRow>& apps) {
  auto* tab = new QWidget;
  auto* column = column_layout(0);
  if (apps.empty()) {
    QLabel* empty = make_text(text("booster_no_known_apps_detail"), 13, ctx_.colors, "text_muted");
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setContentsMargins(40, 40, 40, 40);
    column->addWidget(empty);
  }
  // Starts empty so that the first row with a category gets a heading. Categories A, A, B give
  // headings above the first and third rows, which relies on the list being sorted by category.
  std::string category;
  for (const auto& app : apps) {
    if (app.category != category) column->addWidget(heading(app.category, ctx_.colors));
    category = app.category;
    column->addWidget(row_widget(app, to_qstring(app.icon + "  " + app.name), 13, false));
  }
  column->addStretch(1);
  tab->setLayout(column);
  return tab;
}

QWidget* WhitelistManagerDialog::build_processes_tab(const std::vector<WhitelistRow>& processes) {
  auto* tab = new QWidget;
  auto* column = column_layout(0);
  QLabel* note = make_text(text("booster_advanced_whitelist"), 11, ctx_.colors, "text_muted");
  note->setWordWrap(true);
  column->addWidget(note);
  column->addSpacing(5);
  // Stops at whichever ends first: 45 processes give 30 rows, 12 give 12.
  for (std::size_t i = 0; i < processes.size() && i < kShownProcesses; ++i) {
    column->addWidget(row_widget(processes[i], to_qstring(processes[i].name), 12, true));
  }
  column->addStretch(1);
  tab->setLayout(column);
  return tab;
}

// Unlike row_widget(), these rows carry the list the name came from, so that an untick removes it
// from that list.
QWidget* WhitelistManagerDialog::build_whitelist_tab(const std::vector<WhitelistRow>& items) {
  const auto& colors = ctx_.colors;
  auto* tab = new QWidget;
  auto* column = column_layout(0);
  QLabel* note = make_text(text("booster_current_whitelist"), 11, colors, "text_muted");
  note->setWordWrap(true);
  column->addWidget(note);
  column->addSpacing(5);
  if (items.empty()) {
    QLabel* empty = make_text(text("booster_empty_whitelist"), 13, colors, "text_muted");
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setContentsMargins(40, 40, 40, 40);
    column->addWidget(empty);
  }
  std::string category;
  for (const auto& item : items) {
    if (item.category != category) column->addWidget(heading(item.category, colors));
    category = item.category;
    auto* row = new QWidget;
    auto* layout = row_layout(8);
    layout->setContentsMargins(0, 2, 0, 2);
    QCheckBox* box = make_checkbox(to_qstring(item.icon + "  " + item.name), 13, colors, "accent");
    box->setObjectName(QStringLiteral("whitelist_item_") + to_qstring(item.process));
    // Every item here comes from one of the stored lists, so each starts ticked.
    box->setChecked(true);
    const std::string name = item.process;
    const std::string source = item.source;
    QObject::connect(box, &QCheckBox::clicked,
                     [this, name, source, box] { on_item_toggle(name, source, box->isChecked()); });
    layout->addWidget(box);
    layout->addStretch(1);
    layout->addWidget(make_text(to_qstring(item.source == "whitelist" ? "📝" : "🧠"), 12, colors,
                                "text_secondary"));
    // The process name is added only where a known application's display name replaced it;
    // otherwise it would appear twice.
    if (item.name != item.process) {
      layout->addWidget(make_text(to_qstring("(" + item.process + ")"), 10, colors, "text_muted"));
    }
    row->setLayout(layout);
    column->addWidget(row);
  }
  column->addStretch(1);
  tab->setLayout(column);
  return tab;
}

// Builds the whole dialog from the finished lists: the three tabs first, then the title, the body
// that holds them and the actions. It is shown last, once one tab has been chosen.
void WhitelistManagerDialog::open(const WhitelistLists& lists) {
  const auto& colors = ctx_.colors;
  // Clicks left from an earlier opening must not reach this one's save.
  pending_ = {};
  // Made without a parent; they are handed over when content takes its layout below. The order
  // must match the captions, since select_tab() uses one index for both.
  tabs_ = {build_apps_tab(lists.apps), build_processes_tab(lists.processes),
           build_whitelist_tab(lists.whitelisted)};

  auto* dialog = new OverlayDialog(false, to_qcolor(colors.bg_card));
  dialog->setObjectName(QStringLiteral("whitelist_manager_dialog"));
  dialog->setFixedWidth(500);
  dialog->set_padding(20);
  dialog->setStyleSheet(QStringLiteral("QFrame#whitelist_manager_dialog { border: 1px solid %1;"
                                       " border-radius: 12px; }")
                            .arg(css(colors, "border")));
  auto* title = new QWidget;
  auto* title_row = row_layout(8);
  title_row->addWidget(make_weighted_text(text("booster_manage_whitelist"), 16, QFont::DemiBold,
                                          colors, "text_primary"));
  title_row->addStretch(1);
  QToolButton* close_button = make_icon_button("close", 18);
  close_button->setFixedSize(24, 24);
  close_button->setObjectName(QStringLiteral("whitelist_close"));
  close_button->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; border: none; border-radius: 4px; }"
                     "QToolButton:focus { background: %2; }")
          .arg(css(colors, "text_muted"), kFocusFill));
  QObject::connect(close_button, &QToolButton::clicked, [this] { close(); });
  title_row->addWidget(close_button);
  title->setLayout(title_row);
  dialog->set_title(title);

  auto* body = new QWidget;
  auto* column = column_layout(4);
  column->addWidget(make_text(text("booster_select_apps"), 12, colors, "text_muted"));
  column->addSpacing(8);
  auto* tab_row = row_layout(8);
  // The boxes of the previous opening must go, or the indexes would no longer match tabs_.
  tab_boxes_.clear();
  const char* captions[] = {"📱 Apps", "⚙️ Processes", "✓ Whitelist"};
  for (int i = 0; i < 3; ++i) {
    auto* tab = new QPushButton(QString::fromUtf8(captions[i]));
    tab->setObjectName(QStringLiteral("whitelist_tab_%1").arg(i));
    // The index is captured by value, so each box keeps its own number after the loop has moved
    // on.
    QObject::connect(tab, &QPushButton::clicked, [this, i] { select_tab(i); });
    tab_row->addWidget(tab);
    tab_boxes_.push_back(tab);
  }
  tab_row->addStretch(1);
  column->addLayout(tab_row);
  column->addSpacing(10);
  // The rounded fill is the card's: the scroll area and its rows stay transparent on it.
  QFrame* area = make_card(QStringLiteral("whitelist_content_area"), "bg_hover", 8, colors);
  // A fixed height keeps the dialog the same size when tabs of different lengths are switched.
  area->setFixedHeight(280);
  auto* area_layout = column_layout(0);
  auto* scroll = new QScrollArea;
  // Lets the content take the width of the view; without it the content would keep its own size.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // a stop of its own would swallow Enter
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("whitelist_content"));
  content->setStyleSheet(QStringLiteral("QWidget#whitelist_content { background: transparent; }"));
  content_ = column_layout(0);
  content_->setContentsMargins(10, 10, 10, 10);
  // All three tabs sit in one column, and select_tab() leaves one of them visible.
  for (QWidget* tab : tabs_) content_->addWidget(tab);
  // The layout has to be in place before setWidget(), as QScrollArea requires.
  content->setLayout(content_);
  scroll->setWidget(content);
  area_layout->addWidget(scroll);
  // The keyboard walks the rows by focus alone; the list follows it.
  QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
    // The new focus widget is null when focus leaves the application. The ancestor test ignores
    // focus elsewhere, such as on the action buttons; 10 pixels are kept above and below the row.
    if (now && scroll->widget()->isAncestorOf(now)) scroll->ensureWidgetVisible(now, 0, 10);
  });
  area->setLayout(area_layout);
  column->addWidget(area);
  body->setLayout(column);
  dialog->set_content(body);

  auto* cancel = new QPushButton(text("cancel"));
  cancel->setObjectName(QStringLiteral("whitelist_cancel"));
  cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent;"
                                       " border: none; border-radius: 6px; padding: 10px 16px; }"
                                       "QPushButton:focus { background: %2; }")
                            .arg(css(colors, "accent"), kFocusFill));
  QObject::connect(cancel, &QPushButton::clicked, [this] { close(); });
  auto* save_button = new QPushButton(text("booster_save_whitelist"));
  save_button->setObjectName(QStringLiteral("whitelist_save"));
  // The border is always there, transparent until focused, so focus never moves the text.
  save_button->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background: %1;"
                     " border: 2px solid transparent; border-radius: 6px;"
                     " padding: 8px 14px; font-size: 13px; }"
                     "QPushButton:focus { border-color: %2; outline: none; }")
          .arg(css(colors, "accent"), kFocusBorder));
  QObject::connect(save_button, &QPushButton::clicked, [this] { save(); });
  dialog->set_actions({cancel, save_button});
  dialog_ = dialog;
  // Needs tabs_ and tab_boxes_ filled. It runs before the dialog is shown so that the three tabs
  // don't appear together.
  select_tab(0);
  ctx_.overlays.show_dialog(dialog);
  ctx_.page->update();
}

// Shows one tab, hides the others and restyles every box. The index runs from 0 to 2; any other
// would hide all the tabs.
void WhitelistManagerDialog::select_tab(int index) {
  const auto& colors = ctx_.colors;
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) {
    const bool chosen = i == index;
    tabs_[static_cast<std::size_t>(i)]->setVisible(chosen);
    // The border is there at all times and only changes colour on focus, so the caption doesn't
    // shift.
    tab_boxes_[static_cast<std::size_t>(i)]->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid transparent;"
                       " border-radius: 6px; padding: 7px 11px; font-size: 12px; }"
                       "QPushButton:focus { border-color: %3; outline: none; }")
            .arg(css(colors, chosen ? "bg_hover" : "bg_card"),
                 css(colors, chosen ? "text_primary" : "text_muted"), kFocusBorder));
  }
  ctx_.page->update();
}

// Records a click on the Apps or Processes tab in pending_; the settings stay untouched until
// save(). A tick cancels a removal noted earlier under the same name.
void WhitelistManagerDialog::on_row_toggle(const std::string& name, bool was_whitelisted,
                                           bool ticked) {
  if (ticked) {
    add_once(pending_.add, name);
    take_out(pending_.remove, name);
    take_out(pending_.remove_remembered, name);
    return;
  }
  // Unticking a row that wasn't whitelisted just takes back its own tick, leaving nothing to save.
  // A whitelisted one is noted for removal from both lists, as the row doesn't know which list
  // holds it.
  take_out(pending_.add, name);
  if (was_whitelisted) {
    add_once(pending_.remove, name);
    add_once(pending_.remove_remembered, name);
  }
}

// Records a click on the Whitelist tab. An untick notes a removal from the list named by source;
// ticking again withdraws it, and nothing needs adding because the name is still stored.
void WhitelistManagerDialog::on_item_toggle(const std::string& name, const std::string& source,
                                            bool ticked) {
  if (!ticked) {
    add_once(source == "whitelist" ? pending_.remove : pending_.remove_remembered, name);
    return;
  }
  take_out(pending_.remove, name);
  take_out(pending_.remove_remembered, name);
}

void WhitelistManagerDialog::save() {
  // Reads the settings again rather than using those from the opening, so the pending changes
  // apply to the lists as they are now.
  const auto settings = booster_.get_settings();
  auto whitelist = booster::setting_list(settings, "whitelist");
  auto remembered = booster::setting_list(settings, "remembered_whitelist");
  for (const auto& name : pending_.add) {
    if (std::ranges::find(whitelist, name) == whitelist.end()) whitelist.push_back(name);
  }
  // Matches without regard to case because a row carries the process list's spelling: removing
  // Game.exe also drops a stored game.exe.
  const auto drop = [](std::vector<std::string>& list, const std::vector<std::string>& names) {
    std::erase_if(list, [&](const std::string& entry) {
      return booster::contains_ignoring_case(names, entry);
    });
  };
  // Removals follow the additions, so a name noted in both add and remove ends up out of the
  // whitelist.
  drop(whitelist, pending_.remove);
  drop(remembered, pending_.remove_remembered);
  booster_.update_settings({{"whitelist", whitelist}, {"remembered_whitelist", remembered}});
  // Called after the update, so that the callback can read the new lists.
  if (update_whitelist_count_) update_whitelist_count_();
  close();
}

// Ends the dialog and discards the pending changes; Cancel, the close button and save() all come
// through here. With no dialog left, it just clears the changes and repaints the page.
void WhitelistManagerDialog::close() {
  if (dialog_) ctx_.overlays.remove_dialog(dialog_);
  pending_ = {};
  ctx_.page->update();
}

}  // namespace views

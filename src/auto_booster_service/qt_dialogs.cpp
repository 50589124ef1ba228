/*
 * Builds the two dialogs as Qt widgets whose state lives in a model passed by reference. Each
 * click handler writes to the model first and then brings the boxes in line with it, so rows that
 * share a name agree. The model must therefore outlive the window, and it holds the edits even
 * when the user cancels: the caller has to act on them only after an accepted dialog or through
 * the save callback. Small helpers supply the shared frame, scrolling lists, buttons and style.
 * The builders only create a window; showing it is up to the caller.
 */
#include "auto_booster_service/qt_dialogs.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace auto_booster {
namespace {

// Rules pick widgets by object name (#title) or by a dynamic property ([marked="true"]). Both are
// plain strings, so a name changed here must also change where label(), setObjectName() or
// restyle() passes it.
const char* const kStyle = R"(
QDialog, QWidget#page { background: #1e1e1e; color: #ffffff; font-family: "Segoe UI"; font-size: 10pt; }
QLabel { color: #ffffff; }
QLabel#title { font-size: 12pt; font-weight: bold; }
QLabel#note, QLabel#heading, QLabel#empty { color: #888888; }
QLabel#heading { font-size: 9pt; font-weight: bold; }
QLabel#memory, QLabel#source { color: #666666; font-size: 8pt; }
QLabel#stored { color: #555555; font-size: 8pt; }
QLabel#tick { color: #4CAF50; font-weight: bold; }
QScrollArea { background: #2d2d2d; border: 1px solid #444444; }
QScrollArea > QWidget > QWidget { background: #2d2d2d; }
QCheckBox { color: #ffffff; spacing: 6px; }
QCheckBox[whitelisted="true"] { color: #4CAF50; }
QCheckBox::indicator { width: 13px; height: 13px; background: #3d3d3d; border: 1px solid #555555; }
QCheckBox::indicator:checked { background: #4CAF50; }
QPushButton { border: none; padding: 4px 8px; min-width: 15ex; }
QPushButton#cancel { background: #444444; color: #ffffff; }
QPushButton#confirm { background: #4CAF50; color: white; font-weight: bold; }
QPushButton#whitelist { background: #444444; color: #aaaaaa; font-size: 8pt; min-width: 0; }
QPushButton#whitelist[marked="true"] { background: #4CAF50; color: white; }
QTabWidget::pane { border: none; }
QTabBar::tab { background: #252525; color: white; padding: 8px 15px; }
QTabBar::tab:selected { background: #3d3d3d; color: #4CAF50; }
)";

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Created without a parent; the layout it is added to hands it to the window, which then deletes
// it. The name selects its rule in kStyle.
QLabel* label(const QString& content, const char* name) {
  auto* out = new QLabel(content);
  out->setObjectName(name);
  return out;
}

QDialog* make_window(const char* title, int width, int height) {
  auto* window = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                          Qt::WindowCloseButtonHint);
  window->setWindowTitle(title);
  window->setFixedSize(width, height);
  window->setStyleSheet(kStyle);
  // After exec() the dialog deletes itself, so a caller must not touch the pointer once exec() has
  // returned.
  window->setAttribute(Qt::WA_DeleteOnClose);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Half of the leftover space goes on each side: 550 by 450 on a 1920 by 1080 screen lands at
    // (685, 315).
    window->move((area.width() - width) / 2, (area.height() - height) / 2);
  }
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(15, 15, 15, 15);
  return window;
}

// A scrolling list area; rows go into the answered layout.
QVBoxLayout* add_list(QVBoxLayout* parent) {
  auto* area = new QScrollArea;
  // Lets the content widget take the area's width and grow with its rows; with horizontal
  // scrolling off, only a vertical bar can appear.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(10, 5, 10, 5);
  rows->setSpacing(3);
  // The area takes ownership of the content, whose layout is already in place. Rows may still be
  // added to that layout afterwards.
  area->setWidget(content);
  // The stretch of 1 gives the list the height that the titles and buttons leave over.
  parent->addWidget(area, 1);
  return rows;
}

void add_buttons(QDialog* window, QVBoxLayout* layout, const char* confirm_text,
                 const std::function<void()>& on_confirm) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 10, 0, 0);
  auto* cancel = new QPushButton("Cancel");
  cancel->setObjectName("cancel");
  auto* confirm = new QPushButton(confirm_text);
  confirm->setObjectName("confirm");
  // Enter presses this button, so it confirms rather than cancels.
  confirm->setDefault(true);
  row->addWidget(cancel);
  row->addStretch(1);
  row->addWidget(confirm);
  layout->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
  // Captures a copy of the callback, since the click comes long after this function has returned.
  // The callback runs before accept(), while the window and its model are still in use.
  QObject::connect(confirm, &QPushButton::clicked, window, [window, on_confirm] {
    on_confirm();
    window->accept();
  });
}

// Qt matches property selectors when a widget is polished, so setting the property alone would
// leave the old colours. Unpolishing and polishing again makes the style sheet look at the new
// value.
void restyle(QWidget* widget, const char* property, bool value) {
  widget->setProperty(property, value);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace

QDialog* make_confirmation_window(ProcessConfirmationDialog& dialog) {
  QDialog* window = make_window("Auto Game Booster - Process Confirmation", 550, 450);
  // The cast holds because make_window() installs a QVBoxLayout on each window it makes.
  auto* layout = static_cast<QVBoxLayout*>(window->layout());
  layout->addWidget(label(text(dialog.title()), "title"));
  layout->addWidget(label(text(dialog.subtitle()), "subtitle"));
  QVBoxLayout* rows = add_list(layout);

  struct Row {
    std::string name;
    QCheckBox* kill;
    QPushButton* whitelist;
  };
  // Shared by the click handlers, which outlive this function. The refresh closure copies the
  // pointer and not the rows, so it also sees rows added after it was made.
  auto all = std::make_shared<std::vector<Row>>();
  // Redraws all rows from the model instead of only the clicked one: a tick may clear the
  // whitelist mark, and rows of one name share both. With two rows for "a.exe", unticking one
  // unticks the other. setChecked() does not emit clicked, so this cannot call the handlers again.
  const auto refresh = [&dialog, all] {
    for (const auto& row : *all) {
      row.kill->setChecked(dialog.kill(row.name));
      restyle(row.whitelist, "marked", dialog.whitelisted(row.name));
    }
  };
  for (const auto& candidate : dialog.processes()) {
    auto* line = new QHBoxLayout;
    auto* kill = new QCheckBox(text(ProcessConfirmationDialog::row_text(candidate)));
    auto* whitelist = new QPushButton("Whitelist");
    whitelist->setObjectName("whitelist");
    line->addWidget(kill, 1);
    line->addWidget(whitelist);
    rows->addLayout(line);
    all->push_back({candidate.name, kill, whitelist});
    // A copy for the handlers, so that they do not depend on the loop's reference.
    const std::string name = candidate.name;
    // Qt has already flipped the box when clicked arrives, so `ticked` is the new state.
    QObject::connect(kill, &QCheckBox::clicked, window, [&dialog, name, refresh](bool ticked) {
      dialog._on_kill_toggle(name, ticked);
      refresh();
    });
    QObject::connect(whitelist, &QPushButton::clicked, window, [&dialog, name, refresh] {
      dialog._toggle_whitelist(name);
      refresh();
    });
  }
  rows->addStretch(1);
  // Sets the first state of the boxes and marks; until here the rows carry no ticks.
  refresh();

  auto* remember = new QCheckBox("Remember my choices for these processes");
  remember->setChecked(dialog.remember());
  layout->addWidget(remember);
  QObject::connect(remember, &QCheckBox::clicked, window,
                   [&dialog](bool ticked) { dialog.set_remember(ticked); });
  // Nothing is left to do on confirming, as the model already has the choices. The caller reads
  // them after the dialog was accepted.
  add_buttons(window, layout, "Close Selected", [] {});
  return window;
}

// The Apps and Processes tabs edit ticks by name, the Whitelist tab by row index. Nothing is
// stored until the confirm button calls `on_save`; Cancel just closes the window.
QDialog* make_whitelist_window(WhitelistDialog& dialog, const std::function<void()>& on_save) {
  QDialog* window = make_window("Auto Game Booster - Manage Whitelist", 520, 550);
  auto* layout = static_cast<QVBoxLayout*>(window->layout());
  layout->addWidget(label("Manage Whitelist", "title"));
  layout->addWidget(label("Select apps to keep running while gaming:", "subtitle"));
  auto* tabs = new QTabWidget;
  layout->addWidget(tabs, 1);

  // One tick per name text on the Apps and Processes tabs, shown by every box of that name.
  auto boxes = std::make_shared<std::map<std::string, std::vector<QCheckBox*>>>();
  // Registers the new box under its exact name, so one program listed on both tabs has two boxes
  // that move together. The map is shared because the handlers look up boxes that were added after
  // their own.
  const auto shared_box = [&dialog, boxes, window](const std::string& name,
                                                   const QString& caption) {
    auto* box = new QCheckBox(caption);
    box->setChecked(dialog.ticked(name));
    (*boxes)[name].push_back(box);
    QObject::connect(box, &QCheckBox::clicked, window, [&dialog, boxes, name](bool ticked) {
      dialog.set_ticked(name, ticked);
      // Includes the clicked box itself, which already has this state. setChecked() emits no
      // clicked signal, so the other boxes' handlers stay quiet.
      for (QCheckBox* other : (*boxes)[name]) other->setChecked(ticked);
    });
    return box;
  };
  // Adds a tab and answers the layout for its rows. The tab widget takes ownership of the page; an
  // empty note adds no label.
  const auto page = [tabs](const QString& title, const QString& note) {
    auto* widget = new QWidget;
    widget->setObjectName("page");
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(5, 5, 5, 5);
    if (!note.isEmpty()) column->addWidget(label(note, "note"));
    tabs->addTab(widget, title);
    return add_list(column);
  };
  // Expects rows grouped by category and writes a heading when it changes: categories A, A, B give
  // headings above the first and third row. `last` belongs to the caller and starts empty, so an
  // empty first category gets no heading.
  const auto heading = [](QVBoxLayout* rows, std::string& last, const std::string& category) {
    if (category == last) return;
    last = category;
    rows->addWidget(label(text("─── " + category + " ───"), "heading"));
  };

  QVBoxLayout* apps = page("  📱 Apps  ", "");
  std::string last;
  for (const auto& app : dialog.apps()) {
    heading(apps, last, app.category);
    auto* line = new QHBoxLayout;
    QCheckBox* box = shared_box(app.process, text(app.icon + "  " + app.name));
    // The green caption and the tick sign show the state on opening; clicking the box changes
    // neither.
    restyle(box, "whitelisted", app.whitelisted);
    line->addWidget(box, 1);
    if (app.whitelisted) line->addWidget(label("✓", "tick"));
    apps->addLayout(line);
  }
  if (dialog.apps().empty()) {
    apps->addWidget(label("No known apps currently running.\n\nUse the 'Processes' tab to "
                          "whitelist\nspecific processes.",
                          "empty"),
                    0, Qt::AlignCenter);
  }
  // Takes up the spare height, so that a short list stays at the top.
  apps->addStretch(1);

  QVBoxLayout* processes =
      page("  ⚙️ Processes  ", "Advanced: Whitelist specific processes by name");
  for (const auto& process : dialog.processes()) {
    auto* line = new QHBoxLayout;
    line->addWidget(shared_box(process.name, text(process.name)), 1);
    // No decimals: 153.6 is shown as "154 MB".
    line->addWidget(label(QString::number(process.ram_mb, 'f', 0) + " MB", "memory"));
    processes->addLayout(line);
  }
  processes->addStretch(1);

  QVBoxLayout* listed =
      page("  ✓ Whitelist  ", "Currently whitelisted apps and processes (uncheck to remove)");
  // The variable still holds the Apps tab's last category; without the reset, a first row of that
  // same category would get no heading here.
  last.clear();
  // Goes by index because the model takes this tab's changes by row number, so the rows must keep
  // the model's order.
  for (std::size_t row = 0; row < dialog.whitelisted().size(); ++row) {
    const auto& item = dialog.whitelisted()[row];
    heading(listed, last, item.category);
    auto* line = new QHBoxLayout;
    auto* box = new QCheckBox(text(item.icon + "  " + item.name));
    box->setChecked(true);
    restyle(box, "whitelisted", true);
    // These boxes are not in `boxes`, so a click here leaves the ticks on the other two tabs as
    // they are, and the reverse.
    QObject::connect(box, &QCheckBox::clicked, window,
                     [&dialog, row](bool ticked) { dialog.set_whitelist_row_ticked(row, ticked); });
    line->addWidget(box, 1);
    // The stored name is added only where the shown one differs, as for a known app with a display
    // name of its own.
    if (item.name != item.process) line->addWidget(label(text("(" + item.process + ")"), "stored"));
    line->addWidget(label(item.source == "whitelist" ? "📝" : "🧠", "source"));
    listed->addLayout(line);
  }
  if (dialog.whitelisted().empty()) {
    listed->addWidget(label("No apps or processes in whitelist.\n\nUse the 'Apps' or "
                            "'Processes' tabs\nto add items to the whitelist.",
                            "empty"),
                      0, Qt::AlignCenter);
  }
  listed->addStretch(1);

  add_buttons(window, layout, "Save Whitelist", on_save);
  return window;
}

}  // namespace auto_booster

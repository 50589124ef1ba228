#include "auto_booster_service/win32_dialogs.h"

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "auto_booster_service/win32_controls.h"

namespace auto_booster::win32ui {
namespace {

constexpr int kMargin = 15;
constexpr int kButtonWidth = 120;  // 15 characters of the button font
constexpr int kButtonHeight = 30;
constexpr int kRowHeight = 26;
constexpr int kScrollBar = 17;

// "Cancel" at the left, the confirming button at the right; answers the confirming button.
HWND add_button_row(Form& form, int width, int height, const char* confirm,
                    const std::function<void()>& on_confirm) {
  const int y = height - kMargin - kButtonHeight;
  (void)form.add_button(form.hwnd(), "Cancel", kMargin, y, kButtonWidth, kButtonHeight, font(10),
                        {kText, kGrey}, [&form] { form.close(false); });
  return form.add_button(form.hwnd(), confirm, width - kMargin - kButtonWidth, y, kButtonWidth,
                         kButtonHeight, font(10, true), {kText, kAccent}, [&form, on_confirm] {
                           on_confirm();
                           form.close(true);
                         });
}

void add_heading(Form& form, HWND parent, const std::string& text, int width, int& y) {
  if (text.empty()) return;
  y += 10;
  (void)form.add_label(parent, text, 10, y, width, 18, font(9, true), kMuted, kList);
  y += 18 + 5;
}

void add_empty_note(Form& form, HWND list, const char* text, int width, int& y) {
  y += 50;
  (void)form.add_label(list, text, 0, y, width, 80, font(10), kMuted, kList, true);
  y += 80 + 50;
}

}  // namespace

bool run_confirmation_window(ProcessConfirmationDialog& dialog,
                             const std::function<void(HWND)>& on_open) {
  constexpr int kWidth = 550;
  constexpr int kHeight = 450;
  Form form(L"Auto Game Booster - Process Confirmation", kWidth, kHeight);
  const HWND root = form.hwnd();
  const int inner = kWidth - 2 * kMargin;
  (void)form.add_label(root, dialog.title(), kMargin, kMargin, inner, 24, font(12, true), kText,
                       kWindow);
  (void)form.add_label(root, dialog.subtitle(), kMargin, kMargin + 29, inner, 40, font(10), kText,
                       kWindow);
  const int remember_y = kHeight - kMargin - kButtonHeight - 10 - 5 - 22;
  const int list_y = kMargin + 29 + 40 + 10 + 5;
  const HWND list = form.add_list(kMargin, list_y, inner, remember_y - 10 - 5 - list_y);
  form.set_wheel_list(list);

  struct Row {
    std::string name;
    HWND kill;
    HWND whitelist;
  };
  std::vector<Row> rows;
  const auto refresh = [&] {
    for (const auto& row : rows) {
      form.set_ticked(row.kill, dialog.kill(row.name));
      const bool marked = dialog.whitelisted(row.name);
      form.set_look(row.whitelist, marked ? Look{kText, kAccent} : Look{kButtonText, kGrey});
    }
  };
  const int button_x = inner - kScrollBar - 5 - 80;
  int y = 3;
  for (const auto& candidate : dialog.processes()) {
    const std::string name = candidate.name;
    const HWND kill = form.add_tick_box(list, ProcessConfirmationDialog::row_text(candidate), 10, y,
                                        button_x - 20, kRowHeight - 6, font(9), {kText, kList},
                                        true, [&, name](bool ticked) {
                                          dialog._on_kill_toggle(name, ticked);
                                          refresh();
                                        });
    const HWND whitelist = form.add_button(list, "Whitelist", button_x, y, 80, kRowHeight - 6,
                                           font(8), {kButtonText, kGrey}, [&, name] {
                                             dialog._toggle_whitelist(name);
                                             refresh();
                                           });
    rows.push_back({name, kill, whitelist});
    y += kRowHeight;
  }
  form.set_content_height(list, y + 3);
  refresh();

  (void)form.add_tick_box(root, "Remember my choices for these processes", kMargin, remember_y,
                          inner, 22, font(9), {kText, kWindow}, dialog.remember(),
                          [&](bool ticked) { dialog.set_remember(ticked); });
  const HWND confirm = add_button_row(form, kWidth, kHeight, "Close Selected", [] {});
  if (on_open) on_open(root);
  return form.run(::GetDlgCtrlID(confirm));
}

bool run_whitelist_window(WhitelistDialog& dialog, const std::function<void(HWND)>& on_open) {
  constexpr int kWidth = 520;
  constexpr int kHeight = 550;
  Form form(L"Auto Game Booster - Manage Whitelist", kWidth, kHeight);
  const HWND root = form.hwnd();
  const int inner = kWidth - 2 * kMargin;
  (void)form.add_label(root, "Manage Whitelist", kMargin, kMargin, inner, 24, font(12, true), kText,
                       kWindow);
  (void)form.add_label(root, "Select apps to keep running while gaming:", kMargin, kMargin + 29,
                       inner, 20, font(10), kText, kWindow);
  const int tabs_y = kMargin + 29 + 20 + 10;
  const int page_y = tabs_y + 34;
  const int page_bottom = kHeight - kMargin - kButtonHeight - 10;

  // Each tab: its button, the controls shown with it and the list the wheel scrolls.
  struct Tab {
    HWND button = nullptr;
    std::vector<HWND> shown;
    HWND list = nullptr;
  };
  std::vector<Tab> tabs(3);
  const auto select = [&](std::size_t selected) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      form.set_look(tabs[i].button, i == selected ? Look{kAccent, kBox} : Look{kText, kTab});
      for (const HWND control : tabs[i].shown) {
        ::ShowWindow(control, i == selected ? SW_SHOW : SW_HIDE);
      }
    }
    form.set_wheel_list(tabs[selected].list);
  };
  const char* titles[] = {"  📱 Apps  ", "  ⚙️ Processes  ", "  ✓ Whitelist  "};
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    tabs[i].button = form.add_button(root, titles[i], kMargin + static_cast<int>(i) * 135, tabs_y,
                                     130, 32, font(10), {kText, kTab}, [&, i] { select(i); });
  }
  const auto make_page = [&](Tab& tab, const char* note) {
    int top = page_y + 5;
    if (note != nullptr) {
      tab.shown.push_back(
          form.add_label(root, note, kMargin + 5, top, inner - 10, 18, font(9), kMuted, kWindow));
      top += 23;
    }
    tab.list = form.add_list(kMargin + 5, top, inner - 10, page_bottom - top - 5);
    tab.shown.push_back(tab.list);
    return tab.list;
  };
  const int row_width = inner - 10 - kScrollBar - 20;

  // One tick per name text on the Apps and Processes tabs.
  std::map<std::string, std::vector<HWND>> boxes;
  const auto shared_box = [&](HWND list, const std::string& name, const std::string& caption, int y,
                              int width, HFONT box_font, COLORREF color) {
    const HWND box = form.add_tick_box(list, caption, 10, y, width, kRowHeight - 4, box_font,
                                       {color, kList}, dialog.ticked(name), [&, name](bool ticked) {
                                         dialog.set_ticked(name, ticked);
                                         for (const HWND other : boxes[name]) {
                                           form.set_ticked(other, ticked);
                                         }
                                       });
    boxes[name].push_back(box);
  };

  HWND list = make_page(tabs[0], nullptr);
  int y = 0;
  std::string last;
  for (const auto& app : dialog.apps()) {
    if (app.category != last) add_heading(form, list, "─── " + app.category + " ───", row_width, y);
    last = app.category;
    shared_box(list, app.process, app.icon + "  " + app.name, y + 2, row_width - 30, font(10),
               app.whitelisted ? kAccent : kText);
    if (app.whitelisted) {
      (void)form.add_label(list, "✓", row_width - 10, y + 2, 20, kRowHeight - 4, font(10, true),
                           kAccent, kList);
    }
    y += kRowHeight;
  }
  if (dialog.apps().empty()) {
    add_empty_note(form, list,
                   "No known apps currently running.\n\nUse the 'Processes' tab to whitelist\n"
                   "specific processes.",
                   row_width, y);
  }
  form.set_content_height(list, y + 5);

  list = make_page(tabs[1], "Advanced: Whitelist specific processes by name");
  y = 0;
  for (const auto& process : dialog.processes()) {
    shared_box(list, process.name, process.name, y + 2, row_width - 70, font(9), kText);
    (void)form.add_label(list, fmt::format("{:.0f} MB", process.ram_mb), row_width - 60, y + 6, 70,
                         kRowHeight - 8, font(8), kFaint, kList);
    y += kRowHeight;
  }
  form.set_content_height(list, y + 5);

  list = make_page(tabs[2], "Currently whitelisted apps and processes (uncheck to remove)");
  y = 0;
  last.clear();
  for (std::size_t row = 0; row < dialog.whitelisted().size(); ++row) {
    const auto& item = dialog.whitelisted()[row];
    if (item.category != last) {
      add_heading(form, list, "─── " + item.category + " ───", row_width, y);
    }
    last = item.category;
    (void)form.add_tick_box(
        list, item.icon + "  " + item.name, 10, y + 2, row_width - 150, kRowHeight - 4, font(10),
        {kAccent, kList}, true,
        [&, row](bool ticked) { dialog.set_whitelist_row_ticked(row, ticked); });
    if (item.name != item.process) {
      (void)form.add_label(list, "(" + item.process + ")", row_width - 140, y + 6, 110,
                           kRowHeight - 8, font(8), kStored, kList);
    }
    (void)form.add_label(list, item.source == "whitelist" ? "📝" : "🧠", row_width - 20, y + 4, 30,
                         kRowHeight - 6, font(9), kFaint, kList);
    y += kRowHeight;
  }
  if (dialog.whitelisted().empty()) {
    add_empty_note(form, list,
                   "No apps or processes in whitelist.\n\nUse the 'Apps' or 'Processes' tabs\n"
                   "to add items to the whitelist.",
                   row_width, y);
  }
  form.set_content_height(list, y + 5);

  select(0);
  const HWND confirm = add_button_row(form, kWidth, kHeight, "Save Whitelist", [] {});
  if (on_open) on_open(root);
  return form.run(::GetDlgCtrlID(confirm));
}

}  // namespace auto_booster::win32ui

#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "utils/colors.h"
#include "views/focus_model.h"
#include "views/menu.h"
#include "views/option_records.h"
#include "views/view_context.h"

class QFrame;
class QLabel;
class QToolButton;
class QWidget;

namespace views {

class OverlayHost;
class ToggleSwitch;

// Text keys of a dialog's title and content.
struct DialogKeys {
  std::string_view title;
  std::string_view content;
};

// One row of a switch catalogue: its option key, text keys, place and look.
struct SwitchRowDef {
  std::string_view key;
  std::string_view title;
  std::string_view description;
  std::optional<DialogKeys> info_dialog;
  std::string_view card;  // the title key of the card it stands in
  Column column = Column::left;
  bool show_icon = false;  // icon style instead of plain style
  bool warning = false;
  std::string_view warning_text;  // shown instead of the description; empty for none
  bool force_disabled = false;
  std::string_view disabled_text;            // shown instead of the description; empty for none
  std::optional<DialogKeys> confirm_enable;  // asked before the row may be switched on
  bool hidden_in_gaming_account = false;
};

// A category card of a catalogue: its title key, Material icon and column.
struct CategoryCard {
  std::string_view title;
  std::string_view icon;
  Column column;
};

// A switch page's three row lists, made once and kept for the life of the window: all rows in
// build order, and the rows of each column. The focus navigation, the synchronisation and
// toggle-all hold these very lists, so a build clears and refills them and never replaces
// them. UI thread only.
struct SwitchRowLists {
  std::shared_ptr<RowList> all = std::make_shared<RowList>();
  std::shared_ptr<RowList> left = std::make_shared<RowList>();
  std::shared_ptr<RowList> right = std::make_shared<RowList>();

  void clear() const;
  // Into its column's list, then into the list of all rows.
  void add(QWidget* row, Column column) const;
};

// A dialog's texts, looked up.
struct DialogTexts {
  QString title;
  QString content;
};

// How a row looks beyond its title and description; all absent or off by default.
struct SwitchLook {
  std::optional<DialogTexts> info_dialog;
  bool warning = false;
  std::optional<QString> warning_text;
  bool show_icon = false;
  bool force_disabled = false;
  std::optional<QString> disabled_text;
};

// What a factory needs of the window. The pages of the window may share one factory.
struct SwitchFactoryContext {
  QWidget* page = nullptr;
  OverlayHost* overlays = nullptr;   // for the enable confirmation
  std::mutex* state_lock = nullptr;  // held for every write of an option record
  TextLookup get_text;
  std::function<std::string()> get_lang_fn;
  const utils::ColorTable* colors = &utils::COLORS;
  std::function<void(const QString& title, const QString& content)> show_info_dialog;
};

// Builds switch rows and category cards. A row is a box (object name "switch_row", properties
// "key" and "column") whose layout holds [text column, switch]; the switch is a direct item of
// that layout, so `row_switch` finds it. A row's handler runs only on the user's click (or a
// programmatic click(), as the focus navigation presses a row); values set by code never run
// it. Every handler writes the record under the state lock and refreshes nothing.
class SwitchFactory {
 public:
  explicit SwitchFactory(SwitchFactoryContext context);

  void show_info_dialog(const QString& title, const QString& content) const;

  // A card holding the rows under a header of icon and title.
  [[nodiscard]] QFrame* create_category_section(const QString& title, std::string_view icon,
                                                const std::vector<QWidget*>& rows) const;

  // A row over `options_dict[key]` (off when missing; a force-disabled row is off and sets
  // its key off), added to `lists` in `current_column`.
  QFrame* create_switch(const std::string& key, const QString& title, const QString& description,
                        OptionRecord& options_dict, const SwitchRowLists& lists,
                        Column current_column, const SwitchLook& look = {}) const;

  // A Debloat row: icon style, and with `confirm_enable` the row that asks before it is
  // switched on.
  QFrame* create_debloat_switch(const std::string& key, const QString& title,
                                const QString& description, OptionRecord& debloat_options,
                                const SwitchRowLists& lists, Column current_debloat_column,
                                const SwitchLook& look = {},
                                const std::optional<DialogTexts>& confirm_enable = {}) const;

  // The row of a catalogue entry in `lang`: a Debloat row when the entry has a confirmation or
  // `debloat` is set, else a plain or icon row.
  QFrame* create_from_entry(const SwitchRowDef& entry, std::string_view lang, OptionRecord& options,
                            const SwitchRowLists& lists, bool debloat = false) const;

  // Pieces for the rows a catalogue builds itself, in the same shape.
  // An empty row box tagged with key and column, its horizontal layout padded by `padding`.
  [[nodiscard]] QFrame* make_row_box(const std::string& key, Column column, int padding,
                                     const QString& style_sheet) const;
  // The row style sheet of a box: its resting look with `radius`, and the colours of its
  // title, description and icon. The navigation's focus mark is added to it and taken off.
  [[nodiscard]] QString row_style_sheet(int radius, int title_size, int description_size,
                                        std::string_view title_color,
                                        std::string_view description_color,
                                        std::string_view icon_color) const;
  [[nodiscard]] QToolButton* make_info_button(const DialogTexts& dialog,
                                              const QString& tooltip) const;
  [[nodiscard]] ToggleSwitch* make_switch(double scale, std::string_view active_color) const;
  // Writes the record under the state lock.
  void write_option(OptionRecord& options, const std::string& key, bool value) const;
  [[nodiscard]] bool read_option(const OptionRecord& options, const std::string& key) const;

  [[nodiscard]] QString text(std::string_view key, std::string_view lang) const;
  [[nodiscard]] const SwitchFactoryContext& context() const noexcept { return context_; }

 private:
  void ask_before_enabling(ToggleSwitch* toggle, OptionRecord& options, const std::string& key,
                           const DialogTexts& confirmation, const QString& cancel_text,
                           const QString& confirm_text) const;

  SwitchFactoryContext context_;
};

// The look of a catalogue entry in `lang`.
[[nodiscard]] SwitchLook look_of(const SwitchRowDef& entry, std::string_view lang,
                                 const TextLookup& get_text);

// Sets a whole page on or off: every boolean key of the record that is not skipped (shown by
// a row or not), then the switch of every row that is not disabled; refreshes `page` once.
// Applies nothing and asks nothing.
void toggle_all_switches(OptionRecord& options_dict, const RowList& switch_containers, bool value,
                         QWidget* page, std::mutex& state_lock,
                         const std::set<std::string, std::less<>>& skip_keys = {});

// The record's keys that no row of `rows` shows: the Full page's DNS provider, and the keys
// whose rows a page variant leaves out.
[[nodiscard]] std::set<std::string, std::less<>> keys_without_row(const OptionRecord& options,
                                                                  const RowList& rows,
                                                                  std::mutex& state_lock);

// Makes a row for a catalogue entry, or answers null to leave it out.
using RowMaker = std::function<QFrame*(const SwitchRowDef&)>;

// Two columns of cards (each column stacking its cards with spacing 10, equal widths, 15
// apart). Cards are built left column first, each in table order, their rows in table order,
// so the row lists fill in display order; a card left without rows is left out. `right_tail`
// (owned by the answer) ends the right column.
[[nodiscard]] QWidget* build_card_columns(const SwitchFactory& factory,
                                          std::span<const CategoryCard> cards,
                                          std::span<const SwitchRowDef> rows, std::string_view lang,
                                          const RowMaker& make_row, QWidget* right_tail = nullptr);

// A word-wrapped label that takes its one-line width when its layout has room and wraps only
// when it has not (a plain word-wrapped label wraps short titles to look square).
[[nodiscard]] QLabel* make_wrapping_label(const QString& text, const char* name);

// A line of a small icon and a muted note, as the gaming-account variants end with.
[[nodiscard]] QWidget* make_note_line(const QString& text, const utils::ColorTable& colors,
                                      int padding_above);

}  // namespace views

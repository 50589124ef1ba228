/*
 * Builds the rows and cards of a switch page from catalogue entries and ties their switches to
 * booleans of an option record. An entry's keys are looked up as texts, turned into a look and
 * made into a row box that joins the shared row lists; matching rows are then grouped into cards
 * and two columns. A click writes the record under the state lock, after a dialog where the row
 * asks first. Click handlers keep the factory's address and a reference to the record, so both
 * must outlive the rows. The state lock is a plain mutex, so functions taking it must be called
 * without it.
 */
#include "views/switch_rows.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/dialogs.h"
#include "views/icons.h"
#include "views/overlay_host.h"
#include "views/switch_cache.h"
#include "views/toggle_switch.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

constexpr int kConfirmWidth = 550;

// The two row styles: plain, and icon (also every Debloat row).
struct RowStyle {
  // Stored on the row box as its "row_style" property; the other fields are sizes that go into
  // layouts, the style sheet and the switch.
  const char* name;
  int title_size;
  // Gap between icon, title and info button, whereas text_spacing is the gap between that line and
  // the description below it.
  int title_spacing;
  int description_size;
  int text_spacing;
  int padding;
  int radius;
  double switch_scale;
};

constexpr RowStyle kPlainStyle{"plain", 14, 2, 12, 1, 8, 6, 0.8};
constexpr RowStyle kIconStyle{"icon", 15, 4, 13, 2, 12, 8, 1.0};
constexpr int kRowIconSize = 18;
constexpr int kInfoIconSize = 16;

// Asks for its text's width on one line and wraps only when its layout cannot give that.
class WrappingLabel final : public QLabel {
 public:
  using QLabel::QLabel;

  // The width hint is the one-line text plus contents margins, the label's own margin on both
  // sides and 2 spare pixels. With 100 px of text and no margins that gives 102, and the height is
  // then asked for at 102, so both halves of the hint describe the same layout.
  [[nodiscard]] QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    // The one-line box as an unwrapped label measures it, with a pixel or two for the wrapping
    // layout's own rounding.
    const QRect line = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                  Qt::TextSingleLine, text());
    const int width = line.width() + margins.left() + margins.right() + 2 * margin() + 2;
    return {width, heightForWidth(width)};
  }
};

QLabel* named_label(const QString& text, const char* name) {
  return make_wrapping_label(text, name);
}

// The title line must come in without a parent: addLayout adopts it, and its widgets become
// children of the column. The returned column has no parent itself until a row's layout takes it.
QWidget* text_column(QHBoxLayout* title_line, QLabel* description, int spacing) {
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("switch_text"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->addLayout(title_line);
  layout->addWidget(description);
  return column;
}

}  // namespace

QLabel* make_wrapping_label(const QString& text, const char* name) {
  auto* label = new WrappingLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

// Empties the vectors in place, so holders of the shared pointers see the change. No row widget is
// deleted here; that is left to whoever owns the page.
void SwitchRowLists::clear() const {
  all->clear();
  left->clear();
  right->clear();
}

void SwitchRowLists::add(QWidget* row, Column column) const {
  (column == Column::left ? left : right)->push_back(row);
  all->push_back(row);
}

SwitchFactory::SwitchFactory(SwitchFactoryContext context) : context_(std::move(context)) {}

QString SwitchFactory::text(std::string_view key, std::string_view lang) const {
  return to_qstring(context_.get_text(key, lang));
}

// Does nothing when the context has no dialog callback, so info buttons can be built without one.
void SwitchFactory::show_info_dialog(const QString& title, const QString& content) const {
  if (context_.show_info_dialog) context_.show_info_dialog(title, content);
}

// Adds the key if the record lacks it. The lock pointer is dereferenced unchecked, so the context
// must carry one before a row is built or clicked.
void SwitchFactory::write_option(OptionRecord& options, const std::string& key, bool value) const {
  std::lock_guard guard(*context_.state_lock);
  options[key] = value;
}

// A missing key and a value of another type, such as a string or null, both read as off. The type
// test has to stand before get<bool>(), which throws on a value that is not boolean.
bool SwitchFactory::read_option(const OptionRecord& options, const std::string& key) const {
  std::lock_guard guard(*context_.state_lock);
  const auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

// Rows appear in the order given and become children of the card, so deleting the card deletes
// them too.
QFrame* SwitchFactory::create_category_section(const QString& title, std::string_view icon,
                                               const std::vector<QWidget*>& rows) const {
  const utils::ColorTable& colors = *context_.colors;
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("category_card"));
  // The selectors name their objects because a sheet set on the card also reaches its descendants;
  // a bare QLabel rule would restyle the labels of the rows inside.
  card->setStyleSheet(
      QStringLiteral("QFrame#category_card { background-color: %1; border-radius: 8px; }"
                     "QLabel#category_icon { color: %2; }"
                     "QLabel#category_title { color: %2; font-size: 15px; font-weight: bold; }")
          .arg(css_color(colors.bg_card), css_color(colors.accent)));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  QLabel* icon_label = make_icon_label(icon, 18);
  icon_label->setObjectName(QStringLiteral("category_icon"));
  header->addWidget(icon_label);
  QLabel* title_label = named_label(title, "category_title");
  header->addWidget(title_label, 1);
  column->addLayout(header);
  auto* row_column = new QVBoxLayout;
  row_column->setSpacing(4);
  for (QWidget* row : rows) row_column->addWidget(row);
  column->addLayout(row_column);
  return card;
}

// The "key" property is what keys_without_row later reads back to tell which options have a row,
// so it must hold the record's key unchanged.
QFrame* SwitchFactory::make_row_box(const std::string& key, Column column, int padding,
                                    const QString& style_sheet) const {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("switch_row"));
  box->setProperty("key", QString::fromStdString(key));
  box->setProperty("column", to_qstring(to_string(column)));
  if (!style_sheet.isEmpty()) box->setStyleSheet(style_sheet);
  // Row builders cast box->layout() to QHBoxLayout without a check, so this layout has to keep
  // that type.
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(padding, padding, padding, padding);
  row->setSpacing(10);
  return box;
}

QString SwitchFactory::row_style_sheet(int radius, int title_size, int description_size,
                                       std::string_view title_color,
                                       std::string_view description_color,
                                       std::string_view icon_color) const {
  const utils::ColorTable& colors = *context_.colors;
  // Each arg() fills the lowest placeholder still open, so the calls follow the numbers in the
  // text and not the parameter order. For a plain row, radius 6 goes to %2, title size 14 to %4
  // and description size 12 to %6; the last call fills %7 and %8 together.
  return QStringLiteral(
             "QFrame#switch_row { background-color: %1; border: none; border-radius: %2px; }"
             "QLabel#switch_title { color: %3; font-size: %4px; font-weight: 500; }"
             "QLabel#switch_desc { color: %5; font-size: %6px; }"
             "QLabel#switch_icon { color: %7; }"
             "QToolButton#info_button { color: %8; background: transparent; border: none; "
             "padding: 0px; }")
      .arg(css_color(colors.bg_hover))
      .arg(radius)
      .arg(css_color(title_color))
      .arg(title_size)
      .arg(css_color(description_color))
      .arg(description_size)
      .arg(css_color(icon_color), css_color(colors.text_muted));
}

QToolButton* SwitchFactory::make_info_button(const DialogTexts& dialog,
                                             const QString& tooltip) const {
  QToolButton* button = make_icon_button("info_outline", kInfoIconSize);
  button->setObjectName(QStringLiteral("info_button"));
  button->setToolTip(tooltip);
  // A click on the button leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  // The texts are copied into the handler because the caller's DialogTexts may be gone by the time
  // of a click. With the button as context, the connection ends when the button is deleted.
  QObject::connect(button, &QToolButton::clicked, button,
                   [this, dialog] { show_info_dialog(dialog.title, dialog.content); });
  return button;
}

ToggleSwitch* SwitchFactory::make_switch(double scale, std::string_view active_color) const {
  auto* toggle = new ToggleSwitch;
  toggle->setObjectName(QStringLiteral("switch"));
  toggle->set_scale(scale);
  toggle->set_active_color(to_qcolor(active_color));
  return toggle;
}

// Settles the description and the starting value first, then builds box, title line and switch,
// and enters the finished row in the lists. Building a disabled row changes the record as well as
// the widgets.
QFrame* SwitchFactory::create_switch(const std::string& key, const QString& title,
                                     const QString& description, OptionRecord& options_dict,
                                     const SwitchRowLists& lists, Column current_column,
                                     const SwitchLook& look) const {
  const utils::ColorTable& colors = *context_.colors;
  // The language is needed here just for the info button's tooltip; title and description arrive
  // already translated.
  const std::string lang = context_.get_lang_fn ? context_.get_lang_fn() : "en";
  const RowStyle& style = look.show_icon ? kIconStyle : kPlainStyle;
  const bool disabled = look.force_disabled;
  const bool plain = !look.show_icon;

  QString shown_description = description;
  // The disabled text takes precedence over the warning text, and each falls back to the
  // description when absent. A warning text is used in icon style alone: a plain row with warning
  // set keeps its description and shows the warning through the switch colour.
  if (disabled) {
    shown_description = look.disabled_text.value_or(description);
  } else if (look.show_icon && look.warning && look.warning_text) {
    shown_description = *look.warning_text;
  }

  bool value = false;
  // The key is forced off in the record too, so a value of true left from earlier cannot stay
  // behind a switch the user is unable to change.
  if (disabled) {
    write_option(options_dict, key, false);
  } else {
    value = read_option(options_dict, key);
  }

  // Just the plain style recolours a disabled row, with a muted title and a description in the
  // warning colour. A disabled icon row keeps the usual text colours.
  QFrame* box =
      make_row_box(key, current_column, style.padding,
                   row_style_sheet(style.radius, style.title_size, style.description_size,
                                   plain && disabled ? colors.text_muted : colors.text_primary,
                                   plain && disabled ? colors.warning : colors.text_muted,
                                   look.warning ? colors.warning : colors.text_secondary));
  box->setProperty("row_style", QString::fromLatin1(style.name));

  auto* title_line = new QHBoxLayout;
  title_line->setSpacing(style.title_spacing);
  if (look.show_icon) {
    QLabel* icon = make_icon_label(look.warning ? "warning" : "settings", kRowIconSize);
    icon->setObjectName(QStringLiteral("switch_icon"));
    title_line->addWidget(icon);
  }
  title_line->addWidget(named_label(title, "switch_title"));
  if (look.info_dialog) {
    title_line->addWidget(make_info_button(*look.info_dialog, text("more_info", lang)));
  }
  // Takes up the spare width, keeping the icon, title and info button together at the left.
  title_line->addStretch(1);

  ToggleSwitch* toggle =
      make_switch(style.switch_scale, look.warning ? colors.warning : colors.accent);
  toggle->setChecked(value);
  toggle->setEnabled(!disabled);
  // A disabled row gets no handler, so its record value stays as written above until other code
  // changes it.
  if (!disabled) {
    QObject::connect(toggle, &ToggleSwitch::clicked, toggle, [this, toggle, &options_dict, key] {
      write_option(options_dict, key, toggle->isChecked());
    });
  }

  auto* row = static_cast<QHBoxLayout*>(box->layout());
  // The text column has stretch 1 and the switch 0, so extra width goes to the text and the switch
  // stays at the right edge.
  row->addWidget(
      text_column(title_line, named_label(shown_description, "switch_desc"), style.text_spacing),
      1);
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  lists.add(box, current_column);
  return box;
}

// Without a confirmation this is create_switch with the icon style forced on. With one, the row is
// built here in the error colour with a warning icon, and of the look only the info dialog is
// read.
QFrame* SwitchFactory::create_debloat_switch(
    const std::string& key, const QString& title, const QString& description,
    OptionRecord& debloat_options, const SwitchRowLists& lists, Column current_debloat_column,
    const SwitchLook& look, const std::optional<DialogTexts>& confirm_enable) const {
  if (!confirm_enable) {
    // Works on a copy because the look is const; its warning, disabled and info settings pass
    // through unchanged.
    SwitchLook icon_look = look;
    icon_look.show_icon = true;
    return create_switch(key, title, description, debloat_options, lists, current_debloat_column,
                         icon_look);
  }
  const utils::ColorTable& colors = *context_.colors;
  const std::string lang = context_.get_lang_fn ? context_.get_lang_fn() : "en";
  QFrame* box = make_row_box(
      key, current_debloat_column, kIconStyle.padding,
      row_style_sheet(kIconStyle.radius, kIconStyle.title_size, kIconStyle.description_size,
                      colors.text_primary, colors.text_muted, colors.error));
  box->setProperty("row_style", QString::fromLatin1(kIconStyle.name));

  auto* title_line = new QHBoxLayout;
  title_line->setSpacing(kIconStyle.title_spacing);
  QLabel* icon = make_icon_label("warning", kRowIconSize);
  icon->setObjectName(QStringLiteral("switch_icon"));
  title_line->addWidget(icon);
  title_line->addWidget(named_label(title, "switch_title"));
  if (look.info_dialog) {
    title_line->addWidget(
        make_info_button(*look.info_dialog, text("debloat_more_info_tooltip", lang)));
  }
  title_line->addStretch(1);

  ToggleSwitch* toggle = make_switch(kIconStyle.switch_scale, colors.error);
  toggle->setChecked(read_option(debloat_options, key));
  // Looked up while building and copied into the handler, so the dialog's buttons keep the
  // language the row was built in.
  const QString cancel_text = text("debloat_xbox_cancel_button", lang);
  const QString confirm_text = text("debloat_xbox_confirm_button", lang);
  QObject::connect(toggle, &ToggleSwitch::clicked, toggle,
                   [this, toggle, &debloat_options, key, confirmation = *confirm_enable,
                    cancel_text, confirm_text] {
                     const bool on = toggle->isChecked();
                     // The question comes only when the switch went on while the record still says
                     // off. Switching off is written at once, and so is switching on when the
                     // record already holds true, for instance after a synchronisation. During the
                     // question the switch shows on while the record stays off.
                     if (on && !read_option(debloat_options, key)) {
                       ask_before_enabling(toggle, debloat_options, key, confirmation, cancel_text,
                                           confirm_text);
                       return;
                     }
                     write_option(debloat_options, key, on);
                   });

  auto* row = static_cast<QHBoxLayout*>(box->layout());
  row->addWidget(
      text_column(title_line, named_label(description, "switch_desc"), kIconStyle.text_spacing), 1);
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  lists.add(box, current_debloat_column);
  return box;
}

// Returns once the dialog is shown; the answer arrives later through settle. The record must
// therefore outlive the dialog, while the switch may disappear before it.
void SwitchFactory::ask_before_enabling(ToggleSwitch* toggle, OptionRecord& options,
                                        const std::string& key, const DialogTexts& confirmation,
                                        const QString& cancel_text,
                                        const QString& confirm_text) const {
  const utils::ColorTable& colors = *context_.colors;
  // With nowhere to ask, the answer counts as no: the switch goes back off and the record, which
  // was off already, needs no write.
  if (!context_.overlays) {
    toggle->setChecked(false);
    return;
  }
  QLabel* icon = make_icon_label("warning", 30);
  icon->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(colors.error)));
  auto* content = named_label(confirmation.content, "dialog_content");
  content->setFixedWidth(kConfirmWidth);
  content->setStyleSheet(
      QStringLiteral("color: %1; font-size: 14px;").arg(css_color(colors.text_secondary)));
  // Becomes null when the switch is deleted, for example by a page rebuild under an open dialog.
  // The record still gets the answer then, and just the widget update is dropped.
  QPointer<ToggleSwitch> shown(toggle);
  // Answered also when the dialog goes with the page at closing, so it holds no factory.
  auto settle = [lock = context_.state_lock, shown, &options, key](bool on) {
    {
      // Held for the record write alone and released at the end of this block, before the switch
      // is touched, so no widget code runs under the state lock.
      std::lock_guard guard(*lock);
      options[key] = on;
    }
    if (!shown) return;
    shown->setChecked(on);
    shown->update();
  };
  // Both answers go through settle: confirming writes true, and cancelling writes false and turns
  // the switch back off.
  show_question_dialog(*context_.overlays, colors,
                       {.name = "enable_confirmation_dialog",
                        .title = dialog_title_row(icon, confirmation.title, 8, colors),
                        .content = content,
                        .cancel_text = cancel_text,
                        .cancel_color = colors.text_secondary,
                        .cancel_name = "enable_cancel",
                        .confirm_text = confirm_text,
                        .confirm_fill = colors.error,
                        .confirm_color = colors.bg_dark,
                        .confirm_name = "enable_confirm",
                        .on_cancel = [settle] { settle(false); },
                        .on_confirm = [settle] { settle(true); }});
}

// An entry with neither a confirmation nor the debloat flag goes to create_switch and keeps its
// own style. The flag alone forces the icon style, and a confirmation leads to the asking row
// whatever the flag says.
QFrame* SwitchFactory::create_from_entry(const SwitchRowDef& entry, std::string_view lang,
                                         OptionRecord& options, const SwitchRowLists& lists,
                                         bool debloat) const {
  const std::string key(entry.key);
  const QString title = text(entry.title, lang);
  const QString description = text(entry.description, lang);
  const SwitchLook look = look_of(entry, lang, context_.get_text);
  if (!debloat && !entry.confirm_enable) {
    return create_switch(key, title, description, options, lists, entry.column, look);
  }
  std::optional<DialogTexts> confirmation;
  if (entry.confirm_enable) {
    confirmation = DialogTexts{text(entry.confirm_enable->title, lang),
                               text(entry.confirm_enable->content, lang)};
  }
  return create_debloat_switch(key, title, description, options, lists, entry.column, look,
                               confirmation);
}

// An empty text key becomes an absent text rather than an empty one, which is what lets
// create_switch fall back to the description.
SwitchLook look_of(const SwitchRowDef& entry, std::string_view lang, const TextLookup& get_text) {
  auto text_of = [&](std::string_view key) -> std::optional<QString> {
    if (key.empty()) return std::nullopt;
    return to_qstring(get_text(key, lang));
  };
  SwitchLook look{.warning = entry.warning,
                  .warning_text = text_of(entry.warning_text),
                  .show_icon = entry.show_icon,
                  .force_disabled = entry.force_disabled,
                  .disabled_text = text_of(entry.disabled_text)};
  // Both keys of an info dialog must be non-empty, since the optional texts are dereferenced
  // directly.
  if (entry.info_dialog) {
    look.info_dialog =
        DialogTexts{*text_of(entry.info_dialog->title), *text_of(entry.info_dialog->content)};
  }
  return look;
}

// The record changes first, under the lock, and the switches follow after its release. skip_keys
// guards the record only; rows are not compared with it, so it should name keys that have no row,
// as keys_without_row returns. With {a: false, b: true, c: "x"}, value true and b skipped, just a
// changes.
void toggle_all_switches(OptionRecord& options_dict, const RowList& switch_containers, bool value,
                         QWidget* page, std::mutex& state_lock,
                         const std::set<std::string, std::less<>>& skip_keys) {
  {
    std::lock_guard guard(state_lock);
    // The loop variable refers into the record, so assigning to it changes the stored value; no
    // key is added or removed during the walk.
    for (auto& [key, wanted] : options_dict.items()) {
      if (wanted.is_boolean() && !skip_keys.contains(key)) wanted = value;
    }
  }
  for (QWidget* row : switch_containers) {
    // Null for a row without a switch, which is passed over like a disabled one.
    QAbstractButton* toggle = row_switch(row);
    if (toggle && toggle->isEnabled()) toggle->setChecked(value);
  }
  if (page) page->update();
}

// Compares the record with the "key" property of the rows, whose pointers must not be null. A
// record with a, b and c and rows for a and b gives {c}. Values of every type count, not just
// booleans.
std::set<std::string, std::less<>> keys_without_row(const OptionRecord& options,
                                                    const RowList& rows, std::mutex& state_lock) {
  std::set<std::string, std::less<>> shown;
  for (const QWidget* row : rows) shown.insert(row->property("key").toString().toStdString());
  std::set<std::string, std::less<>> missing;
  std::lock_guard guard(state_lock);
  for (const auto& [key, value] : options.items()) {
    if (!shown.contains(key)) missing.insert(key);
  }
  return missing;
}

// For each column, walks its cards and picks the rows whose card equals the card's title key. A
// row naming no listed card is never made, and two cards with one title key would each make the
// same rows, so title keys should be unique.
QWidget* build_card_columns(const SwitchFactory& factory, std::span<const CategoryCard> cards,
                            std::span<const SwitchRowDef> rows, std::string_view lang,
                            const RowMaker& make_row, QWidget* right_tail) {
  auto* widget = new QWidget;
  widget->setObjectName(QStringLiteral("switch_columns"));
  auto* columns = new QHBoxLayout(widget);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(15);
  for (const Column column : {Column::left, Column::right}) {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(10);
    for (const CategoryCard& card : cards) {
      if (card.column != column) continue;
      std::vector<QWidget*> card_rows;
      for (const SwitchRowDef& entry : rows) {
        if (entry.card != card.title) continue;
        if (QFrame* row = make_row(entry)) card_rows.push_back(row);
      }
      // Tested after the rows are made, because make_row may have turned down every entry of the
      // card.
      if (card_rows.empty()) continue;
      stack->addWidget(
          factory.create_category_section(factory.text(card.title, lang), card.icon, card_rows));
    }
    // Added after the cards and before the stretch, so it sits directly below the last card, or at
    // the top if the column has none.
    if (column == Column::right && right_tail) stack->addWidget(right_tail);
    // Pushes the cards to the top when the other column is taller.
    stack->addStretch(1);
    columns->addLayout(stack, 1);
  }
  return widget;
}

QWidget* make_note_line(const QString& text, const utils::ColorTable& colors, int padding_above) {
  auto* note = new QWidget;
  note->setObjectName(QStringLiteral("note_line"));
  // The general QLabel rule colours both the icon and the text, while the named one sets the size
  // of the text alone.
  note->setStyleSheet(QStringLiteral("QLabel { color: %1; } QLabel#note_text { font-size: 12px; }")
                          .arg(css_color(colors.text_muted)));
  auto* line = new QHBoxLayout(note);
  line->setContentsMargins(0, padding_above, 0, 0);
  line->setSpacing(6);
  line->addWidget(make_icon_label("info_outline", 16));
  line->addWidget(named_label(text, "note_text"), 1);
  return note;
}

}  // namespace views

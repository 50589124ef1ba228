/*
 * Builds the debloat switches: a system-wide section in two columns, an AI removal section on one
 * line and a note for shadow profiles. DEBLOAT_SWITCH_ROWS describes the rows, and
 * build_debloat_switches walks it once for each section it shows. SwitchFactory makes the widget
 * for an entry, except for the bloatware row, which is built here because switching it off may ask
 * first and then start a restore. The rows share one OptionRecord; the bloatware click handler
 * refers to it, the factory and the colour table by reference, so these must outlive the widgets.
 */
#include "views/debloat_catalogue.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/dialogs.h"
#include "views/icons.h"
#include "views/overlay_host.h"
#include "views/toggle_switch.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

// These two values go into SwitchRowDef::card and decide the section a row appears in. A row with
// any other value would be shown in neither.
constexpr std::string_view kSystemWide = "system_wide";
constexpr std::string_view kAiRemoval = "ai_removal";
constexpr int kRestoreWidth = 500;

// Fills in what the debloat rows have in common: an info dialog, a visible icon, and hiding in the
// gaming account for the system-wide rows alone. The keys are stored as views, so they must point
// to storage that lasts, as the literals in the table do. An empty confirm leaves confirm_enable
// unset.
constexpr SwitchRowDef debloat_row(std::string_view key, std::string_view title,
                                   std::string_view description, std::string_view info_title,
                                   std::string_view info_content, std::string_view section,
                                   Column column, std::optional<DialogKeys> confirm = {}) {
  return {.key = key,
          .title = title,
          .description = description,
          .info_dialog = DialogKeys{info_title, info_content},
          .card = section,
          .column = column,
          .show_icon = true,
          .confirm_enable = confirm,
          .hidden_in_gaming_account = section == kSystemWide};
}

// Its description key is the title key with "_desc", its information content key the title
// key with "_content" in place of "_title".
#define TRV_DEBLOAT(key, title, info, section, column, ...)                       \
  debloat_row(key, title, title "_desc", info "_title", info "_content", section, \
              column __VA_OPT__(, ) __VA_ARGS__)

QLabel* styled_label(const QString& text, const char* name, const QString& style) {
  QLabel* label = make_wrapping_label(text, name);
  label->setStyleSheet(style);
  return label;
}

// Returns bare declarations without a selector. Size 13, weight 400 and italic give "color: ...;
// font-size: 13px; font-weight: 400; font-style: italic;". Each arg call fills the lowest marker
// still open, so the calls must keep the order of the markers.
QString text_style(std::string_view color, int size, int weight = 400, bool italic = false) {
  return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;%4")
      .arg(css_color(color))
      .arg(size)
      .arg(weight)
      .arg(italic ? QStringLiteral(" font-style: italic;") : QString());
}

QLabel* colored_icon(std::string_view name, int size, std::string_view color) {
  QLabel* icon = make_icon_label(name, size);
  icon->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(color)));
  return icon;
}

// A line of an icon and texts, as the section headers and the note are.
QWidget* header_line(QLabel* icon, const std::vector<QLabel*>& texts, int spacing, QMargins padding,
                     const char* name) {
  auto* line = new QWidget;
  line->setObjectName(QString::fromLatin1(name));
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(padding);
  layout->setSpacing(spacing);
  layout->addWidget(icon);
  for (QLabel* text : texts) layout->addWidget(text);
  // Keeps the icon and the texts together at the left when the line is wider than they are.
  layout->addStretch(1);
  return line;
}

// A section's header: an icon, its title and a muted note.
struct SectionHeader {
  std::string_view icon;
  int icon_size;
  std::string_view color;  // of the icon and the title
  std::string_view title_key;
  int title_size;
  std::string_view note_key;
  int note_size;
  // Used between the icon and the title and again between the title and the note.
  int spacing;
  QMargins padding;
  // Object name of the finished line, for style sheets and lookups.
  const char* name;
};

// Icon and title share the header's colour, with the title at weight 600; the note is always muted
// and of normal weight.
QWidget* section_header(const SectionHeader& header,
                        const std::function<QString(std::string_view)>& text,
                        const utils::ColorTable& colors) {
  return header_line(colored_icon(header.icon, header.icon_size, header.color),
                     {styled_label(text(header.title_key), "section_title",
                                   text_style(header.color, header.title_size, 600)),
                      styled_label(text(header.note_key), "section_note",
                                   text_style(colors.text_muted, header.note_size))},
                     header.spacing, header.padding, header.name);
}

// The restore confirmation's texts, in the language of the build.
struct RestoreTexts {
  QString title, question, warning, details, alternative, confirm, cancel, yes;
};

// The fields are filled by position. All of them are QString, so two keys in the wrong order would
// still compile and show the wrong text in the dialog; a new field needs its key at the same place
// here.
RestoreTexts restore_texts(const SwitchFactory& factory, std::string_view lang) {
  auto text = [&](std::string_view key) { return factory.text(key, lang); };
  return {text("debloat_bloatware_restore_title"),       text("debloat_bloatware_restore_question"),
          text("debloat_bloatware_restore_warning"),     text("debloat_bloatware_restore_details"),
          text("debloat_bloatware_restore_alternative"), text("debloat_bloatware_restore_confirm"),
          text("debloat_bloatware_restore_cancel"),      text("debloat_bloatware_restore_yes")};
}

// Makes a new widget on each call, because every opening of the dialog takes its own content. The
// texts run from the question through the warning, its details and the boxed alternative to the
// final confirmation.
QWidget* restore_content(const RestoreTexts& texts, const utils::ColorTable& colors) {
  auto* content = new QWidget;
  // The fixed width gives the wrapping labels a definite width at which to break their lines.
  content->setFixedWidth(kRestoreWidth);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(
      styled_label(texts.question, "restore_question", text_style(colors.text_primary, 16, 500)));
  column->addSpacing(10);
  column->addWidget(
      styled_label(texts.warning, "restore_warning", text_style(colors.warning, 15, 500)));
  column->addWidget(
      styled_label(texts.details, "restore_details", text_style(colors.text_secondary, 14)));
  column->addSpacing(10);
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("restore_alternative_box"));
  // The rule names the box because QLabel derives from QFrame: a plain QFrame selector would also
  // match the label inside and give it the fill and the rounded corners.
  box->setStyleSheet(QStringLiteral("QFrame#restore_alternative_box { background-color: %1; "
                                    "border-radius: 6px; }")
                         .arg(css_color(colors.bg_card)));
  auto* box_layout = new QVBoxLayout(box);
  box_layout->setContentsMargins(10, 10, 10, 10);
  box_layout->addWidget(styled_label(texts.alternative, "restore_alternative",
                                     text_style(colors.info, 13, 400, true)));
  column->addWidget(box);
  column->addSpacing(10);
  column->addWidget(
      styled_label(texts.confirm, "restore_confirm", text_style(colors.text_primary, 15, 600)));
  return content;
}

// Builds the bloatware row by hand, with the factory's parts and style. Switching on is stored at
// once, and switching off can go through the restore dialog. The texts for that dialog are fetched
// now and copied into the handler, as is restore.
QFrame* build_bloatware_row(const SwitchFactory& factory, OptionRecord& options,
                            const SwitchRowLists& lists, std::string_view lang,
                            const utils::ColorTable& colors, const BloatwareRestore& restore) {
  const std::string key(kBloatwareKey);
  QFrame* box = factory.make_row_box(
      key, Column::left, 12,
      factory.row_style_sheet(8, 15, 13, colors.text_primary, colors.text_muted, colors.warning));
  auto* title_line = new QHBoxLayout;
  title_line->setSpacing(4);
  QLabel* icon = make_icon_label("delete_sweep", 18);
  icon->setObjectName(QStringLiteral("switch_icon"));
  title_line->addWidget(icon);
  QLabel* title =
      make_wrapping_label(factory.text("debloat_remove_bloatware", lang), "switch_title");
  title_line->addWidget(title);
  title_line->addWidget(
      factory.make_info_button({factory.text("debloat_bloatware_info_title", lang),
                                factory.text("debloat_bloatware_info_content", lang)},
                               factory.text("more_info", lang)));
  title_line->addStretch(1);
  auto* text_column = new QWidget;
  auto* texts = new QVBoxLayout(text_column);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  texts->addLayout(title_line);
  QLabel* description =
      make_wrapping_label(factory.text("debloat_remove_bloatware_desc", lang), "switch_desc");
  texts->addWidget(description);

  ToggleSwitch* toggle = factory.make_switch(1.0, colors.warning);
  // Set before the handler is connected, so taking over the stored state cannot run it.
  toggle->setChecked(factory.read_option(options, key));
  const RestoreTexts dialog_texts = restore_texts(factory, lang);
  QObject::connect(toggle, &ToggleSwitch::clicked, toggle,
                   [&factory, toggle, &options, key, dialog_texts, restore, &colors] {
                     const bool on = toggle->isChecked();
                     // Three cases are written without a question: switching on, switching off
                     // when the stored option is already off, and having no overlay host to show a
                     // dialog. What remains is a stored option that is on and a switch just moved
                     // to off. The option is left on while the dialog is open, so for that time
                     // the switch and the option differ.
                     if (on || !factory.read_option(options, key) || !factory.context().overlays) {
                       factory.write_option(options, key, on);
                       return;
                     }
                     // The row may be rebuilt while the dialog is open. The pointer then turns
                     // null, and the callbacks skip the switch while the option is still updated.
                     QPointer<ToggleSwitch> shown(toggle);
                     std::mutex* lock = factory.context().state_lock;
                     // Sets the option and the switch to the same value. The lock covers only the
                     // write to the options and is released before setChecked, so code that reacts
                     // to the switch can take it; std::mutex must not be locked twice by one
                     // thread. The context needs a state_lock for this path.
                     auto set_both = [lock, &options, key, shown](bool value) {
                       {
                         std::lock_guard guard(*lock);
                         options[key] = value;
                       }
                       if (shown) shown->setChecked(value);
                     };
                     show_question_dialog(
                         *factory.context().overlays, colors,
                         {.name = "bloatware_restore_dialog",
                          .title = dialog_title_row(colored_icon("restore", 30, colors.warning),
                                                    dialog_texts.title, 8, colors),
                          .content = restore_content(dialog_texts, colors),
                          .cancel_text = dialog_texts.cancel,
                          .cancel_color = colors.text_secondary,
                          .cancel_name = "restore_cancel",
                          .confirm_text = dialog_texts.yes,
                          .confirm_fill = colors.warning,
                          .confirm_color = colors.bg_dark,
                          .confirm_name = "restore_yes",
                          .on_cancel =
                              [shown] {
                                // Only the switch has to go back, since the option was not changed
                                // while the question was open.
                                if (shown) shown->setChecked(true);
                              },
                          .on_confirm =
                              [set_both, restore] {
                                // Both go to off before start() runs, so the restore begins with
                                // the option already off. If start() returns false, both are set
                                // again, this time to what live_state() reports and not simply to
                                // on.
                                set_both(false);
                                // Refused (another action is busy): the apps are still removed.
                                if (!restore.start()) set_both(restore.live_state());
                              }});
                   });

  // Relies on make_row_box having given the box a horizontal layout. The text column takes the
  // spare width, and the switch keeps its size at the right.
  auto* row = static_cast<QHBoxLayout*>(box->layout());
  row->addWidget(text_column, 1);
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  // The other rows get the lists through create_from_entry; this one has to register itself.
  lists.add(box, Column::left);
  return box;
}

QWidget* rows_column(const std::vector<QWidget*>& rows, int spacing) {
  auto* column = new QVBoxLayout;
  column->setSpacing(spacing);
  for (QWidget* row : rows) column->addWidget(row);
  // The columns can differ in length, with three rows at the left and four at the right. The
  // stretch keeps the shorter one's rows at the top instead of spreading them.
  column->addStretch(1);
  auto* widget = new QWidget;
  widget->setLayout(column);
  // A layout set on a widget otherwise takes the margins of the style, which would indent the rows
  // against the section header.
  column->setContentsMargins(0, 0, 0, 0);
  return widget;
}

}  // namespace

// The order here is the order on screen within a column or line. For disable_xbox the macro
// derives debloat_disable_xbox_desc, debloat_xbox_info_title and debloat_xbox_info_content by
// joining literals, so its title and info arguments must be string literals. That row is also the
// only one that passes a confirmation. The array size has to follow the number of entries.
const std::array<SwitchRowDef, 9> DEBLOAT_SWITCH_ROWS = {{
    TRV_DEBLOAT("remove_bloatware", "debloat_remove_bloatware", "debloat_bloatware_info",
                kSystemWide, Column::left),
    TRV_DEBLOAT("disable_xbox", "debloat_disable_xbox", "debloat_xbox_info", kSystemWide,
                Column::left,
                DialogKeys{"debloat_xbox_confirm_title", "debloat_xbox_confirm_content"}),
    TRV_DEBLOAT("disable_onedrive", "debloat_disable_onedrive", "debloat_onedrive_info",
                kSystemWide, Column::left),
    TRV_DEBLOAT("disable_search", "debloat_disable_search", "debloat_search_info", kSystemWide,
                Column::right),
    TRV_DEBLOAT("disable_remote_services", "debloat_disable_remote", "debloat_remote_info",
                kSystemWide, Column::right),
    TRV_DEBLOAT("disable_network_services", "debloat_network_services",
                "debloat_network_services_info", kSystemWide, Column::right),
    TRV_DEBLOAT("services_print_spooler", "services_print_spooler", "services_print_spooler_info",
                kSystemWide, Column::right),
    TRV_DEBLOAT("disable_copilot", "debloat_disable_copilot", "debloat_copilot_info", kAiRemoval,
                Column::left),
    TRV_DEBLOAT("disable_recall", "debloat_disable_recall", "debloat_recall_info", kAiRemoval,
                Column::left),
}};

#undef TRV_DEBLOAT

// Returns a new widget without a parent, in the given language; a change of language or machine
// state needs another build. A shadow profile gets no system-wide section but the closing note,
// and the AI section depends on ai_rows alone, so a shadow profile without AI rows shows just the
// note.
QWidget* build_debloat_switches(const SwitchFactory& switch_factory, OptionRecord& options,
                                const SwitchRowLists& lists, std::string_view lang,
                                const utils::ColorTable& colors,
                                const DebloatCatalogueMachine& machine,
                                const BloatwareRestore& restore) {
  // Drops the entries of an earlier build before new rows are added, so the lists describe this
  // build alone.
  lists.clear();
  auto text = [&](std::string_view key) { return switch_factory.text(key, lang); };
  // Both ways of making a row add it to the lists, so rows of a section that is left out are not
  // listed either.
  auto row_of = [&](const SwitchRowDef& entry) -> QWidget* {
    if (entry.key == kBloatwareKey) {
      return build_bloatware_row(switch_factory, options, lists, lang, colors, restore);
    }
    return switch_factory.create_from_entry(entry, lang, options, lists, true);
  };

  auto* widget = new QWidget;
  widget->setObjectName(QStringLiteral("debloat_sections"));
  auto* sections = new QVBoxLayout(widget);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(4);
  if (!machine.is_shadow_profile) {
    sections->addWidget(section_header(
        {"people_outline", 16, colors.text_secondary, "debloat_system_wide_header", 13,
         "debloat_system_wide_note", 12, 6, QMargins(0, 0, 0, 8), "system_wide_header"},
        text, colors));
    // One pass over the table fills both columns, each in table order.
    std::vector<QWidget*> left;
    std::vector<QWidget*> right;
    for (const SwitchRowDef& entry : DEBLOAT_SWITCH_ROWS) {
      if (entry.card != kSystemWide) continue;
      (entry.column == Column::left ? left : right).push_back(row_of(entry));
    }
    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    // Equal stretch factors share the width evenly between the columns, whatever their number of
    // rows.
    columns->addWidget(rows_column(left, 6), 1);
    columns->addWidget(rows_column(right, 6), 1);
    sections->addLayout(columns);
  }
  if (machine.ai_rows) {
    // The header gets 10 pixels above it when it follows the system-wide columns, and none when it
    // opens the widget on a shadow profile.
    sections->addWidget(section_header(
        {"smart_toy", 18, colors.accent, "debloat_ai_removal_header", 15, "debloat_ai_removal_note",
         13, 8, QMargins(0, machine.is_shadow_profile ? 0 : 10, 0, 5), "ai_removal_header"},
        text, colors));
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // The rows stand side by side with equal stretch. Both entries say Column::left, but this loop
    // does not look at the column.
    for (const SwitchRowDef& entry : DEBLOAT_SWITCH_ROWS) {
      if (entry.card == kAiRemoval) line->addWidget(row_of(entry), 1);
    }
    sections->addLayout(line);
  }
  if (machine.is_shadow_profile) {
    sections->addWidget(header_line(colored_icon("info_outline", 16, colors.text_muted),
                                    {styled_label(text("debloat_shadow_profile_info"), "note_text",
                                                  text_style(colors.text_muted, 12))},
                                    6, QMargins(0, 8, 0, 0), "note_line"));
  }
  // Spare height goes below the last section, so the sections stay together at the top.
  sections->addStretch(1);
  return widget;
}

}  // namespace views

/*
 * Builds the Full Optimize page from two constant tables, one of rows and one of cards. Each row
 * is adapted to the machine by full_row_variant and handed to the switch factory, except the DNS
 * Gaming row, which has a builder of its own because it carries a provider menu beside its switch.
 * The rows share one option record, which the DNS row's handlers hold by reference, so the record,
 * the factory and the state lock must outlive the widgets.
 */
#include "views/full_catalogue.h"

#include <mutex>
#include <utility>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include "optimizers/optimizer.h"
#include "views/icons.h"
#include "views/toggle_switch.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

constexpr SwitchRowDef full_row(std::string_view key, std::string_view desc,
                                std::string_view info_title, std::string_view info_content,
                                std::string_view card, Column column) {
  return {.key = key,
          .title = key,
          .description = desc,
          .info_dialog = DialogKeys{info_title, info_content},
          .card = card,
          .column = column};
}

// Joins string literals at compile time, so "power_usb" gives "power_usb_desc",
// "power_usb_info_title" and "power_usb_info_content". The key must therefore be a literal; a
// constant such as kDnsGamingKey cannot be passed.
#define TRV_FULL(key, card, column) \
  full_row(key, key "_desc", key "_info_title", key "_info_content", card, column)

constexpr std::string_view kBestValue = "best";
constexpr std::string_view kBestMenuText = "Best (Auto-Select)";
constexpr std::string_view kBestLabel = "Best";

// The menu's own texts for the engine's providers; a provider without one shows its label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kProviderMenuTexts = {{
    {"cloudflare", "Cloudflare (1.1.1.1)"},
    {"cloudflare_gaming", "CF Gaming (1.1.1.2)"},
    {"google", "Google (8.8.8.8)"},
    {"quad9", "Quad9 (9.9.9.9)"},
    {"opendns", "OpenDNS"},
}};

// The Windows 10 and low-memory forms of four rows.
struct Variant {
  std::string_view key;
  bool needs_low_memory;
  bool force_disabled;
  std::string_view text;  // the warning or disabled text
};

// force_disabled decides where the text goes: into disabled_text when true, into warning_text when
// false. The first two entries apply only on a machine low on memory, the last two whatever its
// memory.
constexpr std::array<Variant, 4> kVariants = {{
    {"system_priority_boost", true, false, "win10_priority_low_ram"},
    {"memory_compression", true, false, "win10_memory_caution"},
    {"system_bcd_tweaks", false, true, "win10_bcd_blocked"},
    {"disk_ntfs_advanced", false, false, "win10_ntfs_adapted"},
}};

// Lays out the title, the provider label with its menu button, and the switch in one row box. The
// menu writes the provider value and the switch writes the on/off option, so choosing a provider
// does not turn the row on.
QFrame* build_dns_gaming_row(const SwitchFactory& factory, OptionRecord& options,
                             const SwitchRowLists& lists, std::string_view lang,
                             const utils::ColorTable& colors) {
  const std::string key(kDnsGamingKey);
  // The arg call binds to the literal alone, so the factory's sheet is joined on without its text
  // going through the placeholder substitution.
  QFrame* box = factory.make_row_box(
      key, Column::left, 8,
      factory.row_style_sheet(6, 14, 12, colors.text_primary, colors.text_muted,
                              colors.text_muted) +
          QStringLiteral("QLabel#dns_label { color: %1; font-size: 12px; }"
                         "QToolButton#dns_menu_button { color: %2; background: transparent; "
                         "border: none; padding: 0px; }"
                         "QToolButton#dns_menu_button::menu-indicator { image: none; }")
              .arg(css_color(colors.accent), css_color(colors.text_muted)));
  // The cast is unchecked and relies on make_row_box giving the box a QHBoxLayout.
  auto* row = static_cast<QHBoxLayout*>(box->layout());
  auto* title = new QLabel(QStringLiteral("DNS Gaming"));
  title->setObjectName(QStringLiteral("switch_title"));
  row->addWidget(title, 1, Qt::AlignVCenter);

  std::string provider;
  {
    // The lock is held for the lookup only and released before the widgets are built.
    std::lock_guard guard(*factory.context().state_lock);
    const auto it = options.find(kDnsProviderKey);
    // A missing entry or one of another type leaves provider empty, where get would throw on a
    // non-string.
    if (it != options.end() && it->is_string()) provider = it->get<std::string>();
  }
  auto* group = new QHBoxLayout;
  group->setSpacing(0);
  auto* label = new QLabel(QString::fromStdString(dns_provider_label(provider)));
  label->setObjectName(QStringLiteral("dns_label"));
  group->addWidget(label);
  QToolButton* menu_button = make_icon_button("arrow_drop_down", 18);
  menu_button->setObjectName(QStringLiteral("dns_menu_button"));
  menu_button->setToolTip(factory.text("select_dns_provider", lang));
  menu_button->setPopupMode(QToolButton::InstantPopup);
  menu_button->setFocusPolicy(Qt::NoFocus);
  // The button is the parent because setMenu does not take ownership of the menu.
  auto* menu = new QMenu(menu_button);
  menu->setObjectName(QStringLiteral("dns_menu"));
  menu->setStyleSheet(
      QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; }"
                     "QMenu::item { padding: 6px 18px; }"
                     "QMenu::item:selected { background-color: %4; }"
                     "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
          .arg(css_color(colors.bg_card), css_color(colors.text_primary), css_color(colors.border),
               css_color(colors.bg_hover)));
  // Becomes null when the label is destroyed, so the handler can tell that it is gone.
  QPointer<QLabel> shown(label);
  std::mutex* lock = factory.context().state_lock;
  bool first = true;
  for (const DnsProviderChoice& choice : dns_provider_choices()) {
    QAction* action = menu->addAction(QString::fromStdString(choice.menu_text));
    action->setObjectName(QString::fromStdString("dns_choice_" + choice.value));
    // The choice is captured by value because the list being looped over is a temporary that ends
    // with the loop. With menu as the context object, the connection ends when the menu is
    // destroyed.
    QObject::connect(action, &QAction::triggered, menu, [lock, &options, shown, choice] {
      {
        // Only the write is locked; the label is updated after the lock is released.
        std::lock_guard guard(*lock);
        options[std::string(kDnsProviderKey)] = choice.value;
      }
      if (!shown) return;
      shown->setText(QString::fromStdString(choice.label));
      shown->update();
    });
    // True on the first pass only, which puts the separator between "Best" and the named
    // providers.
    if (std::exchange(first, false)) menu->addSeparator();
  }
  menu_button->setMenu(menu);
  group->addWidget(menu_button);
  row->addLayout(group);

  ToggleSwitch* toggle = factory.make_switch(0.8, colors.accent);
  // Set before the handler is connected, so showing the stored state writes nothing back.
  toggle->setChecked(factory.read_option(options, key));
  QObject::connect(toggle, &ToggleSwitch::clicked, toggle, [&factory, toggle, &options, key] {
    factory.write_option(options, key, toggle->isChecked());
  });
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  // Other rows pass the lists to create_from_entry; this row bypasses it and has to add itself.
  lists.add(box, Column::left);
  return box;
}

}  // namespace

// A row's card must be a key of FULL_CATEGORY_CARDS, and its column matches that card's. The DNS
// row sets no texts because its own builder supplies them. The array size must follow the entry
// count: too few entries would leave blank rows at the end without an error.
const std::array<SwitchRowDef, 31> FULL_SWITCH_ROWS = {
    TRV_FULL("power_advanced", "category_power_advanced", Column::left),
    TRV_FULL("power_usb", "category_power_advanced", Column::left),
    TRV_FULL("system_mmcss", "category_power_advanced", Column::left),
    TRV_FULL("system_priority_boost", "category_power_advanced", Column::left),
    TRV_FULL("system_shutdown_speed", "category_power_advanced", Column::left),
    TRV_FULL("system_bcd_tweaks", "category_power_advanced", Column::left),
    TRV_FULL("gpu_tdr", "category_power_advanced", Column::left),
    TRV_FULL("network_autotuning", "category_network", Column::left),
    SwitchRowDef{.key = kDnsGamingKey, .card = "category_network", .column = Column::left},
    TRV_FULL("network_nic_optimize", "category_network", Column::left),
    TRV_FULL("network_qos_gaming", "category_network", Column::left),
    TRV_FULL("network_tcp_advanced", "category_network", Column::left),
    TRV_FULL("network_lso", "category_network", Column::left),
    TRV_FULL("network_llmnr_netbios", "category_network", Column::left),
    TRV_FULL("memory_compression", "category_memory", Column::left),
    TRV_FULL("memory_svchost_split", "category_memory", Column::left),
    TRV_FULL("gaming_presence_writer", "category_gaming", Column::right),
    TRV_FULL("gaming_focus_assist", "category_gaming", Column::right),
    TRV_FULL("services_search_indexing", "category_services", Column::right),
    TRV_FULL("services_unnecessary", "category_services", Column::right),
    TRV_FULL("services_telemetry", "category_services", Column::right),
    TRV_FULL("services_location_sensors", "category_services", Column::right),
    TRV_FULL("services_phone_mobile", "category_services", Column::right),
    TRV_FULL("services_misc", "category_services", Column::right),
    TRV_FULL("services_diagnostic", "category_services", Column::right),
    TRV_FULL("system_scheduled_tasks", "category_services", Column::right),
    TRV_FULL("system_autologgers", "category_services", Column::right),
    TRV_FULL("disk_ssd", "category_disk", Column::right),
    TRV_FULL("disk_hibernation", "category_disk", Column::right),
    TRV_FULL("disk_ntfs_advanced", "category_disk", Column::right),
    TRV_FULL("privacy_content_delivery", "category_privacy", Column::right),
};

#undef TRV_FULL

const std::array<CategoryCard, 7> FULL_CATEGORY_CARDS = {{
    {"category_power_advanced", "bolt", Column::left},
    {"category_network", "wifi", Column::left},
    {"category_memory", "memory", Column::left},
    {"category_gaming", "sports_esports", Column::right},
    {"category_services", "miscellaneous_services", Column::right},
    {"category_disk", "storage", Column::right},
    {"category_privacy", "privacy_tip", Column::right},
}};

// The comparison is strict, so exactly kLowMemoryBytes is enough. A machine with 8 GiB, 8589934592
// bytes, counts as low.
bool is_low_memory(std::optional<std::uint64_t> total_physical_memory) {
  return total_physical_memory && *total_physical_memory < kLowMemoryBytes;
}

// Works on a copy and leaves the table untouched. On Windows 10, memory_compression gets its
// warning only when low_memory is true, while system_bcd_tweaks is disabled either way; on other
// systems the entry comes back unchanged even with low memory.
SwitchRowDef full_row_variant(const SwitchRowDef& entry, bool win10, bool low_memory) {
  SwitchRowDef shown = entry;
  if (!win10) return shown;
  for (const Variant& variant : kVariants) {
    if (variant.key != entry.key || (variant.needs_low_memory && !low_memory)) continue;
    if (variant.force_disabled) {
      shown.force_disabled = true;
      shown.disabled_text = variant.text;
    } else {
      shown.show_icon = true;
      shown.warning = true;
      shown.warning_text = variant.text;
    }
  }
  return shown;
}

// Builds a fresh list on each call, with strings of its own.
std::vector<DnsProviderChoice> dns_provider_choices() {
  std::vector<DnsProviderChoice> choices{
      {std::string(kBestValue), std::string(kBestMenuText), std::string(kBestLabel)}};
  for (const auto& [provider, label] : optimizers::Torvane::DNS_PROVIDER_LABELS) {
    // Starts as the engine's label and is replaced only when kProviderMenuTexts has the provider,
    // so a newly added provider appears in the menu without a change here.
    std::string menu_text(label);
    for (const auto& [key, text] : kProviderMenuTexts) {
      if (key == provider) menu_text = text;
    }
    choices.push_back({std::string(provider), std::move(menu_text), std::string(label)});
  }
  return choices;
}

// "best" gives "Best"; a stored value that matches no choice is shown as it is.
std::string dns_provider_label(std::string_view value) {
  for (const DnsProviderChoice& choice : dns_provider_choices()) {
    if (choice.value == value) return choice.label;
  }
  return std::string(value);
}

QWidget* build_full_optimize_switches(const SwitchFactory& switch_factory, OptionRecord& options,
                                      const SwitchRowLists& lists, std::string_view lang,
                                      const utils::ColorTable& colors,
                                      const FullCatalogueMachine& machine) {
  // Emptied first, so that a rebuild does not leave the boxes of the previous build in the lists.
  lists.clear();
  // Captures by reference, so it may be called only until this function returns.
  const RowMaker make_row = [&](const SwitchRowDef& entry) -> QFrame* {
    if (entry.key == kDnsGamingKey) {
      return build_dns_gaming_row(switch_factory, options, lists, lang, colors);
    }
    // The adapted row is a temporary that ends with this call, so nothing may keep a reference to
    // it.
    return switch_factory.create_from_entry(
        full_row_variant(entry, machine.win10, machine.low_memory), lang, options, lists);
  };
  return build_card_columns(switch_factory, FULL_CATEGORY_CARDS, FULL_SWITCH_ROWS, lang, make_row);
}

}  // namespace views

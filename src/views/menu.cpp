#include "views/menu.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "views/icons.h"
#include "views/theme.h"
#include "views/ui_helpers.h"
#include "views/window_chrome.h"

namespace views {
namespace {

using std::chrono::steady_clock;

constexpr int kSidebarWidth = 260;
constexpr QSize kLogoSize{200, 80};
constexpr int kEntryIconSize = 26;
constexpr int kSettingsIconSize = 18;

double ms_since(steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - since).count();
}

QLabel* named_label(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// One line of text that ends in "…" when it is wider than the label, with the whole text as
// its tooltip. Text of a right-to-left script is set against the right edge, so an entry's
// title and description line up in every language.
class ElidedLabel final : public QLabel {
 public:
  ElidedLabel(const QString& text, const char* name) : QLabel(text) {
    setObjectName(QString::fromLatin1(name));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
  [[nodiscard]] QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const Qt::Alignment side = text().isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(area, int(side | Qt::AlignVCenter),
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      const bool elided = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
      setToolTip(elided ? text() : QString());
    }
    return QLabel::event(event);
  }
};

QFrame* divider() {
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("divider"));
  line->setFixedHeight(1);
  return line;
}

QWidget* logo_area(const std::filesystem::path& assets_dir) {
  auto* area = new QWidget;
  area->setObjectName(QStringLiteral("logo_area"));
  area->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(15, 10, 15, 10);
  auto* logo = new QLabel;
  logo->setObjectName(QStringLiteral("logo"));
  logo->setFixedSize(kLogoSize);
  logo->setAlignment(Qt::AlignCenter);
  const QPixmap image(QString::fromStdU16String((assets_dir / "logo.png").u16string()));
  if (!image.isNull()) {
    logo->setPixmap(image.scaled(kLogoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  row->addWidget(logo, 0, Qt::AlignLeft);
  make_drag_area(area);
  return area;
}

QPushButton* make_settings_button(const TextLookup& get_text, std::string_view lang) {
  auto* button = new QPushButton;
  button->setObjectName(QStringLiteral("settings_button"));
  button->setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(8);
  QLabel* icon = make_icon_label("settings", kSettingsIconSize);
  icon->setObjectName(QStringLiteral("settings_icon"));
  row->addWidget(icon);
  row->addWidget(named_label(to_qstring(get_text("settings", lang)), "settings_text"));
  row->addStretch(1);
  button->setMinimumHeight(40);
  return button;
}

// The title label inside an entry, found by position as the re-texting walks it.
QLabel* entry_title(QFrame* entry, QLabel** description) {
  QLayout* row = entry ? entry->layout() : nullptr;
  if (!row || row->count() < 2) throw std::runtime_error("entry has no text column");
  QWidget* column_widget = row->itemAt(1)->widget();
  QLayout* column = column_widget ? column_widget->layout() : nullptr;
  if (!column || column->count() < 1) throw std::runtime_error("text column is empty");
  QLayout* title_row = column->itemAt(0)->layout();
  QLabel* title = nullptr;
  if (title_row && title_row->count() >= 1) {
    title = qobject_cast<QLabel*>(title_row->itemAt(0)->widget());
  }
  *description =
      column->count() >= 2 ? qobject_cast<QLabel*>(column->itemAt(1)->widget()) : nullptr;
  return title;
}

}  // namespace

std::optional<int> menu_index(std::string_view view_id) {
  const auto it = std::find_if(kMenuEntries.begin(), kMenuEntries.end(),
                               [&](const MenuEntry& entry) { return entry.id == view_id; });
  if (it == kMenuEntries.end()) return std::nullopt;
  return static_cast<int>(it - kMenuEntries.begin());
}

MenuItemWidget::MenuItemWidget(int index, std::function<void(int)> on_click)
    : index_(index), on_click_(std::move(on_click)) {
  setCursor(Qt::PointingHandCursor);
}

void MenuItemWidget::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void MenuItemWidget::mouseReleaseEvent(QMouseEvent* event) {
  const bool clicked =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (clicked && on_click_) on_click_(index_);
}

QFrame* create_menu_item(int index, const MenuItem& item, MenuContainers& menu_containers,
                         std::function<void(int)> on_menu_click_fn) {
  auto* entry = new MenuItemWidget(index, std::move(on_menu_click_fn));
  entry->setObjectName(QStringLiteral("menu_item"));
  entry->setProperty("view_id", QString::fromStdString(item.id));
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(20, 12, 15, 12);
  row->setSpacing(15);
  QLabel* icon = make_icon_label(item.icon, kEntryIconSize);
  icon->setObjectName(QStringLiteral("menu_icon"));
  row->addWidget(icon);
  auto* column_widget = new QWidget;
  auto* column = new QVBoxLayout(column_widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* title_row = new QHBoxLayout;
  title_row->setSpacing(8);
  title_row->addWidget(new ElidedLabel(item.title, "menu_title"), 1);
  column->addLayout(title_row);
  column->addWidget(new ElidedLabel(item.desc, "menu_desc"));
  row->addWidget(column_widget, 1);
  menu_containers.push_back(entry);
  update_menu_item_style(index, index == 0, menu_containers);
  return entry;
}

void update_menu_item_style(int index, bool is_selected, MenuContainers& menu_containers) {
  if (index < 0 || index >= static_cast<int>(menu_containers.size())) return;
  QFrame* entry = menu_containers[static_cast<std::size_t>(index)];
  set_style_property(entry, "selected", is_selected);
  QLayout* row = entry->layout();
  QWidget* icon = row && row->count() > 0 ? row->itemAt(0)->widget() : nullptr;
  set_style_property(icon, "selected", is_selected);
}

void update_menu_selection(utils::AppState& state, MenuContainers& menu_containers,
                           spdlog::logger& logger) {
  const auto started = steady_clock::now();
  const int previous = state.prev_menu;
  const int current = state.current_menu;
  if (previous >= 0 && previous != current) {
    update_menu_item_style(previous, false, menu_containers);
  }
  update_menu_item_style(current, true, menu_containers);
  state.prev_menu = current;
  const auto refresh_started = steady_clock::now();
  const int count = static_cast<int>(menu_containers.size());
  for (const int index : {previous, current}) {
    if (index >= 0 && index < count) menu_containers[static_cast<std::size_t>(index)]->update();
  }
  logger.debug("update_menu_selection: total={:.2f}ms, update={:.2f}ms", ms_since(started),
               ms_since(refresh_started));
}

void update_menu_texts_for_language(MenuContainers& menu_containers, const TextLookup& get_text,
                                    std::string_view lang, spdlog::logger& logger) {
  const std::size_t count = std::min(menu_containers.size(), kMenuEntries.size());
  for (std::size_t i = 0; i < count; ++i) {
    try {
      QLabel* description = nullptr;
      QLabel* title = entry_title(menu_containers[i], &description);
      if (title) title->setText(to_qstring(get_text(kMenuEntries[i].title_key, lang)));
      if (description) description->setText(to_qstring(get_text(kMenuEntries[i].desc_key, lang)));
    } catch (const std::exception& e) {
      logger.debug("Could not update menu item {}: {}", i, e.what());
    }
  }
}

Sidebar::Sidebar(const std::filesystem::path& assets_dir, const TextLookup& get_text,
                 std::string_view lang, std::function<void(int)> on_menu_click) {
  setObjectName(QStringLiteral("sidebar"));
  setAttribute(Qt::WA_StyledBackground);
  setFixedWidth(kSidebarWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(logo_area(assets_dir));
  column->addWidget(divider());

  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("menu_panel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  auto* panel_column = new QVBoxLayout(panel);
  panel_column->setContentsMargins(0, 0, 0, 0);
  panel_column->setSpacing(0);
  QLabel* header = named_label(to_qstring(get_text("menu_header", lang)), "menu_header");
  header->setContentsMargins(20, 15, 0, 10);
  panel_column->addWidget(header);

  auto* entries = new QWidget;
  entries->setObjectName(QStringLiteral("menu_entries"));
  entries->setAttribute(Qt::WA_StyledBackground);
  auto* entries_column = new QVBoxLayout(entries);
  entries_column->setContentsMargins(0, 0, 0, 0);
  entries_column->setSpacing(4);
  for (std::size_t i = 0; i < kMenuEntries.size(); ++i) {
    const MenuEntry& entry = kMenuEntries[i];
    menu_items_.push_back({.id = std::string(entry.id),
                           .icon = std::string(entry.icon),
                           .title = to_qstring(get_text(entry.title_key, lang)),
                           .desc = to_qstring(get_text(entry.desc_key, lang))});
    entries_column->addWidget(
        create_menu_item(static_cast<int>(i), menu_items_.back(), menu_containers_, on_menu_click));
  }
  entries_column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("menu_scroll"));
  scroll->setWidget(entries);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  panel_column->addWidget(scroll, 1);
  scroll->viewport()->installEventFilter(this);
  entries_column_ = entries_column;
  scroll_viewport_ = scroll->viewport();

  settings_button_ = make_settings_button(get_text, lang);
  auto* settings_box = new QWidget;
  auto* settings_row = new QHBoxLayout(settings_box);
  settings_row->setContentsMargins(10, 0, 10, 15);
  settings_row->addWidget(settings_button_);
  panel_column->addWidget(settings_box);
  column->addWidget(panel, 1);
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_viewport_ && event->type() == QEvent::Resize) fit_entries();
  return QWidget::eventFilter(watched, event);
}

void Sidebar::fit_entries() {
  // The entries give up vertical padding, never their place, when the window is low: all
  // eight stay in view down to the minimum window size.
  constexpr int kPadding = 12;
  constexpr int kLeastPadding = 3;
  const int count = static_cast<int>(menu_containers_.size());
  if (count == 0) return;
  int content = entries_column_->spacing() * (count - 1);
  for (QFrame* entry : menu_containers_) {
    const QMargins margins = entry->layout()->contentsMargins();
    content += entry->sizeHint().height() - margins.top() - margins.bottom();
  }
  const int room = scroll_viewport_->height() - content;
  const int padding = std::clamp(room / (2 * count), kLeastPadding, kPadding);
  for (QFrame* entry : menu_containers_) {
    QMargins margins = entry->layout()->contentsMargins();
    if (margins.top() == padding && margins.bottom() == padding) continue;
    margins.setTop(padding);
    margins.setBottom(padding);
    entry->layout()->setContentsMargins(margins);
  }
}

}  // namespace views

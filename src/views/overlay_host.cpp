#include "views/overlay_host.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace views {
namespace {

constexpr int kDialogPadding = 24;
constexpr int kDialogSpacing = 16;
constexpr int kDialogRadius = 16;
constexpr int kPageMargin = 40;
const QColor kScrim(0, 0, 0, 150);

bool is_inside(const QWidget* container, const QObject* object) {
  for (const QObject* at = object; at; at = at->parent()) {
    if (at == container) return true;
  }
  return false;
}

// The widget an event's receiver belongs to: itself, or the nearest widget above a shortcut or
// an action.
const QWidget* owning_widget(const QObject* object) {
  for (const QObject* at = object; at; at = at->parent()) {
    if (at->isWidgetType()) return static_cast<const QWidget*>(at);
  }
  return nullptr;
}

// The dialog's controls that Tab reaches, in the window's tab order.
std::vector<QWidget*> focus_chain(QWidget* dialog) {
  std::vector<QWidget*> chain;
  for (QWidget* at = dialog->nextInFocusChain(); at && at != dialog; at = at->nextInFocusChain()) {
    if (!dialog->isAncestorOf(at)) continue;
    if ((at->focusPolicy() & Qt::TabFocus) && at->isEnabled() && at->isVisibleTo(dialog)) {
      if (std::find(chain.begin(), chain.end(), at) != chain.end()) break;
      chain.push_back(at);
    }
  }
  return chain;
}

std::optional<DialogKey> dialog_key(int key) {
  switch (key) {
    case Qt::Key_Up:
      return DialogKey::up;
    case Qt::Key_Down:
      return DialogKey::down;
    case Qt::Key_Left:
      return DialogKey::left;
    case Qt::Key_Right:
      return DialogKey::right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return DialogKey::select;
    case Qt::Key_Escape:
      return DialogKey::back;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool owns_arrow_keys(const QWidget* widget) {
  if (!widget) return false;
  if (const auto* field = qobject_cast<const QLineEdit*>(widget)) return !field->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
         qobject_cast<const QAbstractSlider*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

OverlayDialog::OverlayDialog(bool modal, const QColor& background)
    : modal_(modal), background_(background), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
  column_->setSpacing(kDialogSpacing);
}

void OverlayDialog::set_title(QWidget* title) { column_->addWidget(title); }

void OverlayDialog::set_content(QWidget* content) { column_->addWidget(content, 1); }

void OverlayDialog::set_actions(const std::vector<QWidget*>& actions, ActionLayout layout) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  if (layout == ActionLayout::end) row->addStretch(1);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (layout == ActionLayout::spread && i > 0) row->addStretch(1);
    row->addWidget(actions[i]);
  }
  column_->addLayout(row);
}

void OverlayDialog::set_padding(int padding) {
  column_->setContentsMargins(padding, padding, padding, padding);
}

void OverlayDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kDialogRadius, kDialogRadius);
  painter.fillPath(path, background_);
}

OverlayHost::OverlayHost(QWidget* page) : QWidget(page), page_(page) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
  page_->installEventFilter(this);
  // Key events go to the focused widget and shortcuts to their owners, so holding the keyboard
  // inside a dialog needs a look at the whole application's input.
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
  fit_to_page();
  hide();
}

void OverlayHost::show_dialog(OverlayDialog* dialog) {
  if (is_open(dialog)) return;
  if (auto* top = top_dialog()) top->hide();
  dialog->setParent(this);
  static_cast<QGridLayout*>(layout())->addWidget(dialog, 0, 0, Qt::AlignCenter);
  stack_.push_back(dialog);
  show_top();
}

void OverlayHost::pop_dialog() {
  if (!stack_.empty()) remove_dialog(stack_.back());
}

void OverlayHost::remove_dialog(OverlayDialog* dialog) {
  const auto it = std::find(stack_.begin(), stack_.end(), dialog);
  if (it == stack_.end()) return;
  const bool was_top = dialog == stack_.back();
  stack_.erase(it);
  dialog->hide();
  layout()->removeWidget(dialog);
  if (dialog->kept()) {
    dialog->closed();
  } else {
    dialog->deleteLater();
  }
  if (was_top) show_top();
}

bool OverlayHost::is_open(const OverlayDialog* dialog) const {
  return std::find(stack_.begin(), stack_.end(), dialog) != stack_.end();
}

bool OverlayHost::handle_key(DialogKey key) {
  OverlayDialog* top = top_dialog();
  if (!top) return false;
  if (top->key_handler()) {
    top->key_handler()(key);
    return true;
  }
  switch (key) {
    case DialogKey::up:
    case DialogKey::left:
      focus_step(false);
      break;
    case DialogKey::down:
    case DialogKey::right:
      focus_step(true);
      break;
    case DialogKey::select: {
      QWidget* focused = QApplication::focusWidget();
      auto* button = qobject_cast<QAbstractButton*>(focused);
      if (button && is_inside(top, button)) {
        button->click();  // does nothing while the button is disabled
      } else {
        show_top();  // puts the focus back on the dialog's default button
      }
      break;
    }
    case DialogKey::back:
      if (top->escape_closes()) remove_dialog(top);
      break;
  }
  return true;
}

bool OverlayHost::scroll_top_dialog(int pixels) {
  OverlayDialog* top = top_dialog();
  if (!top) return false;
  for (auto* area : top->findChildren<QAbstractScrollArea*>()) {
    if (!area->isVisibleTo(top)) continue;
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->value() + pixels);
    break;
  }
  return true;
}

void OverlayHost::focus_step(bool forward) {
  OverlayDialog* top = top_dialog();
  if (!top) return;
  const std::vector<QWidget*> chain = focus_chain(top);
  if (chain.empty()) return;
  const auto count = static_cast<long>(chain.size());
  const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
  long index = at == chain.end() ? (forward ? -1 : 0) : at - chain.begin();
  index = ((index + (forward ? 1 : -1)) % count + count) % count;
  chain[static_cast<std::size_t>(index)]->setFocus(forward ? Qt::TabFocusReason
                                                           : Qt::BacktabFocusReason);
}

bool OverlayHost::filter_input(QObject* watched, QEvent* event) {
  OverlayDialog* top = top_dialog();
  const QWidget* owner = owning_widget(watched);
  if (!top || !owner || owner->window() != page_->window()) return false;
  const bool inside = is_inside(top, watched);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Claimed for the page's widget, so no shortcut of the page behind fires; the key event
      // that follows is dropped below.
      if (!inside) event->accept();
      return !inside;
    case QEvent::Shortcut:
      return !inside;
    case QEvent::FocusIn:
      if (!inside && owner == watched) {
        QMetaObject::invokeMethod(
            this, [this] { show_top(); }, Qt::QueuedConnection);
      }
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key_event = static_cast<QKeyEvent*>(event);
      const int key = key_event->key();
      const bool press = event->type() == QEvent::KeyPress;
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        if (press) focus_step(key == Qt::Key_Tab && !(key_event->modifiers() & Qt::ShiftModifier));
        return true;
      }
      const auto dialog = dialog_key(key);
      const bool own_keys = inside && dialog && *dialog != DialogKey::back &&
                            owns_arrow_keys(QApplication::focusWidget());
      if (dialog && !own_keys) {
        if (press) handle_key(*dialog);
        return true;
      }
      // Every other key reaches the dialog's focused control, never the page behind.
      return !inside;
    }
    default:
      return false;
  }
}

OverlayDialog* OverlayHost::top_dialog() const { return stack_.empty() ? nullptr : stack_.back(); }

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::Resize) fit_to_page();
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::FocusIn:
      if (filter_input(watched, event)) return true;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void OverlayHost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kScrim);
}

void OverlayHost::mousePressEvent(QMouseEvent* event) {
  OverlayDialog* top = top_dialog();
  if (top && !top->is_modal_dialog() && !top->geometry().contains(event->position().toPoint())) {
    pop_dialog();
  }
  event->accept();
}

void OverlayHost::fit_to_page() {
  setGeometry(page_->rect());
  const QSize room = page_->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
  for (OverlayDialog* dialog : stack_) dialog->setMaximumSize(room.expandedTo(QSize(1, 1)));
}

void OverlayHost::show_top() {
  OverlayDialog* top = top_dialog();
  if (!top) {
    hide();
    return;
  }
  fit_to_page();
  show();
  raise();
  top->show();
  const auto buttons = top->findChildren<QAbstractButton*>();
  if (!buttons.isEmpty()) buttons.back()->setFocus();
}

}  // namespace views

#include "views/overlay_host.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace views {
namespace {

constexpr int kDialogPadding = 24;
constexpr int kDialogSpacing = 16;
constexpr int kDialogRadius = 16;
constexpr int kPageMargin = 40;
const QColor kScrim(0, 0, 0, 150);

}  // namespace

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
  fit_to_page();
  hide();
}

void OverlayHost::show_dialog(OverlayDialog* dialog) {
  if (auto* top = top_dialog()) top->hide();
  dialog->setParent(this);
  static_cast<QGridLayout*>(layout())->addWidget(dialog, 0, 0, Qt::AlignCenter);
  stack_.push_back(dialog);
  show_top();
}

void OverlayHost::pop_dialog() {
  if (stack_.empty()) return;
  OverlayDialog* top = stack_.back();
  stack_.pop_back();
  top->hide();
  layout()->removeWidget(top);
  top->deleteLater();
  show_top();
}

OverlayDialog* OverlayHost::top_dialog() const { return stack_.empty() ? nullptr : stack_.back(); }

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::Resize) fit_to_page();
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

#include "views/window_chrome.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace views {
namespace {

// Moves the window by hand where the window system does not take the move over.
class DragFilter : public QObject {
 public:
  explicit DragFilter(QWidget* area) : QObject(area) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* area = static_cast<QWidget*>(watched);
    QWidget* window = area->window();
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) return false;
      QWindow* handle = window->windowHandle();
      if (handle && handle->startSystemMove()) return true;
      grab_ = press->globalPosition().toPoint() - window->frameGeometry().topLeft();
      dragging_ = true;
      return true;
    }
    if (event->type() == QEvent::MouseMove && dragging_) {
      const auto* move = static_cast<QMouseEvent*>(event);
      if (!window->isMaximized()) window->move(move->globalPosition().toPoint() - grab_);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) dragging_ = false;
    return false;
  }

 private:
  bool dragging_ = false;
  QPoint grab_;
};

Qt::CursorShape cursor_for(Qt::Edges edges) {
  const bool left_or_right = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool top_or_bottom = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (left_or_right && top_or_bottom) {
    const bool main_diagonal =
        edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
    return main_diagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return left_or_right ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

Qt::Edges edges_at(QPoint pos, QSize size, int margin) {
  Qt::Edges edges;
  if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height()) {
    return edges;
  }
  if (pos.x() < margin) edges |= Qt::LeftEdge;
  if (pos.x() >= size.width() - margin) edges |= Qt::RightEdge;
  if (pos.y() < margin) edges |= Qt::TopEdge;
  if (pos.y() >= size.height() - margin) edges |= Qt::BottomEdge;
  return edges;
}

void make_drag_area(QWidget* area) { area->installEventFilter(new DragFilter(area)); }

EdgeResizer::EdgeResizer(QWidget* window, int margin)
    : QObject(window), window_(window), margin_(margin) {
  qApp->installEventFilter(this);
}

bool EdgeResizer::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != window_ || window_->isMaximized()) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint pos = window_->mapFromGlobal(mouse->globalPosition().toPoint());
  const Qt::Edges edges = edges_at(pos, window_->size(), margin_);
  if (type == QEvent::MouseMove) {
    if (mouse->buttons() == Qt::NoButton) set_cursor_for(edges);
    return false;
  }
  if (edges == Qt::Edges() || mouse->button() != Qt::LeftButton) return false;
  QWindow* handle = window_->windowHandle();
  return handle && handle->startSystemResize(edges);
}

void EdgeResizer::set_cursor_for(Qt::Edges edges) {
  if (edges == Qt::Edges()) {
    if (cursor_set_) QGuiApplication::restoreOverrideCursor();
    cursor_set_ = false;
    return;
  }
  if (cursor_set_) {
    QGuiApplication::changeOverrideCursor(QCursor(cursor_for(edges)));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(cursor_for(edges)));
    cursor_set_ = true;
  }
}

}  // namespace views

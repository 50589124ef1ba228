#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

namespace views {

// The edges of a window of `size` that a press at `pos` (window coordinates) grabs, within
// `margin` pixels; none in the interior.
[[nodiscard]] Qt::Edges edges_at(QPoint pos, QSize size, int margin);

// Makes `area` move its frameless window when dragged with the left button.
void make_drag_area(QWidget* area);

// Lets a frameless window be resized from its edges: watches the presses and moves over the
// window and its children, shows the resize cursor near an edge and hands a press there to the
// window system. A maximised window is left alone.
class EdgeResizer : public QObject {
 public:
  EdgeResizer(QWidget* window, int margin);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void set_cursor_for(Qt::Edges edges);

  QWidget* const window_;
  const int margin_;
  bool cursor_set_ = false;
};

}  // namespace views

#pragma once

#include <vector>

#include <QColor>
#include <QFrame>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace views {

// One dialog card: an optional title, the content and a row of actions, on its own fill.
class OverlayDialog : public QFrame {
 public:
  enum class ActionLayout { end, spread };

  OverlayDialog(bool modal, const QColor& background);

  // A modal dialog ignores clicks outside it; any other closes on such a click.
  [[nodiscard]] bool is_modal_dialog() const noexcept { return modal_; }

  void set_title(QWidget* title);
  void set_content(QWidget* content);
  void set_actions(const std::vector<QWidget*>& actions, ActionLayout layout = ActionLayout::end);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const bool modal_;
  const QColor background_;
  QVBoxLayout* column_;
};

// The page's dialog stack, drawn inside the window over a scrim, so dialogs need no window of
// their own. Only the topmost dialog shows; the host hides itself when the stack is empty.
class OverlayHost : public QWidget {
 public:
  // Covers `page` and follows its size.
  explicit OverlayHost(QWidget* page);

  // Opens `dialog` on top of the stack; the host takes ownership.
  void show_dialog(OverlayDialog* dialog);
  // Closes the topmost dialog; nothing when the stack is empty.
  void pop_dialog();

  [[nodiscard]] OverlayDialog* top_dialog() const;
  [[nodiscard]] int dialog_count() const noexcept { return static_cast<int>(stack_.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void fit_to_page();
  void show_top();

  QWidget* const page_;
  std::vector<OverlayDialog*> stack_;  // bottom first
};

}  // namespace views

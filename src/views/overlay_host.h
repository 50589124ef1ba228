#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace views {

// The navigation keys a dialog takes, from the keyboard (arrows, Enter, Escape) or a controller
// (D-pad and left stick, A, B).
enum class DialogKey { up, down, left, right, select, back };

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
  void set_padding(int padding);

  // Escape (or B) closes the dialog unless it must be answered.
  void set_escape_closes(bool closes) noexcept { escape_closes_ = closes; }
  [[nodiscard]] bool escape_closes() const noexcept { return escape_closes_; }
  // Takes the navigation keys in place of the default (focus moves between the dialog's
  // controls, select presses the focused one, back closes).
  void set_key_handler(std::function<void(DialogKey)> handler) {
    key_handler_ = std::move(handler);
  }
  [[nodiscard]] const std::function<void(DialogKey)>& key_handler() const { return key_handler_; }
  // A dialog built once and opened again and again: closing hides it instead of deleting it,
  // and calls `on_closed`.
  void set_kept(std::function<void()> on_closed) {
    kept_ = true;
    on_closed_ = std::move(on_closed);
  }
  [[nodiscard]] bool kept() const noexcept { return kept_; }
  void closed() const {
    if (on_closed_) on_closed_();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const bool modal_;
  const QColor background_;
  QVBoxLayout* column_;
  bool escape_closes_ = true;
  std::function<void(DialogKey)> key_handler_;
  bool kept_ = false;
  std::function<void()> on_closed_;
};

// The page's dialog stack, drawn inside the window over a scrim, so dialogs need no window of
// their own. Only the topmost dialog shows; the host hides itself when the stack is empty.
// While a dialog is open it holds the window's keyboard: the focus stays inside it, Tab cycles
// through its controls, shortcuts and keys meant for the page behind are dropped, and the
// arrows, Enter and Escape go to it.
class OverlayHost : public QWidget {
 public:
  // Covers `page` and follows its size.
  explicit OverlayHost(QWidget* page);

  // Opens `dialog` on top of the stack; the host takes ownership. A kept dialog that is open
  // already stays where it is.
  void show_dialog(OverlayDialog* dialog);
  // Closes the topmost dialog; nothing when the stack is empty.
  void pop_dialog();
  // Closes `dialog` wherever it is in the stack.
  void remove_dialog(OverlayDialog* dialog);

  [[nodiscard]] OverlayDialog* top_dialog() const;
  [[nodiscard]] int dialog_count() const noexcept { return static_cast<int>(stack_.size()); }
  [[nodiscard]] bool is_open(const OverlayDialog* dialog) const;

  // A navigation key for the topmost dialog; false when no dialog is open.
  bool handle_key(DialogKey key);
  // Scrolls the topmost dialog's scrolling content by `pixels`; false when no dialog is open.
  bool scroll_top_dialog(int pixels);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void fit_to_page();
  void show_top();
  bool filter_input(QObject* watched, QEvent* event);
  void focus_step(bool forward);

  QWidget* const page_;
  std::vector<OverlayDialog*> stack_;  // bottom first
};

// Widgets that use the arrow keys and Enter themselves (text fields, spin boxes, lists to pick
// from, sliders); the navigation leaves those keys to them.
[[nodiscard]] bool owns_arrow_keys(const QWidget* widget);

}  // namespace views

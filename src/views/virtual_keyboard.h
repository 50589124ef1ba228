#pragma once

#include <array>
#include <string_view>
#include <vector>

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "utils/colors.h"
#include "views/overlay_host.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace views {

// The on-screen keyboard's state, shared with the navigation.
struct VkbState {
  bool active = false;
  QPointer<QLineEdit> target_field;
  int row = 0;
  int col = 0;
  bool shift = false;
};

using VkbLayout = std::array<std::vector<std::string_view>, 5>;
extern const VkbLayout VKB_LAYOUT_LOWER;
extern const VkbLayout VKB_LAYOUT_UPPER;

// A modal keyboard for users with only a game controller: a grid of keys with a cursor moved by
// the arrows or the D-pad, and a preview of the text being typed. OK writes the preview into the
// field it was opened for; Escape or B leaves the field as it was. A password field's text is
// shown masked and never logged, and the typed copy is wiped whenever the keyboard closes.
class VirtualKeyboard {
 public:
  VirtualKeyboard(OverlayHost& host, const utils::ColorTable& colors);
  ~VirtualKeyboard();
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  [[nodiscard]] VkbState& state() noexcept { return state_; }

  void open(QLineEdit* target_field, const QString& label);
  void close(bool save = false);
  // "up", "down", "left" or "right"; nothing while closed.
  void navigate(std::string_view direction);
  // Presses the key under the cursor; nothing while closed.
  void press_key();

  // What the preview shows; the dialog while open.
  [[nodiscard]] QString preview_text() const;
  [[nodiscard]] OverlayDialog* dialog() const { return dialog_; }

 private:
  [[nodiscard]] const VkbLayout& layout() const;
  void build_dialog(const QString& label);
  void build_grid();
  void highlight();
  void show_preview();
  void wipe_typed();
  void forget_dialog();

  OverlayHost& host_;
  const utils::ColorTable& colors_;
  VkbState state_;
  QString typed_;
  QPointer<OverlayDialog> dialog_;
  QMetaObject::Connection watch_;  // the open dialog's end
  QLabel* preview_ = nullptr;
  QWidget* grid_ = nullptr;
  std::vector<std::vector<QLabel*>> keys_;
};

}  // namespace views

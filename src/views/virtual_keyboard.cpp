#include "views/virtual_keyboard.h"

#include <algorithm>
#include <string>

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "views/ui_helpers.h"

namespace views {
namespace {

constexpr std::string_view kShift = "\xE2\x87\xA7";      // ⇧
constexpr std::string_view kBackspace = "\xE2\x8C\xAB";  // ⌫
constexpr std::string_view kSpace = "SPACE";
constexpr std::string_view kOk = "OK";
constexpr const char* kSpaceLabel = "\xE2\x90\xA3";  // ␣

constexpr int kKeyHeight = 40;
constexpr int kPreviewWidth = 380;

int key_width(std::string_view key) {
  if (key == kSpace) return 140;
  if (key == kShift || key == kBackspace || key == kOk) return 60;
  return 36;
}

QLabel* badge(const QString& letter, std::string_view fill, const utils::ColorTable& colors) {
  QLabel* label = text_label(letter, 12, colors.bg_dark, true);
  label->setFixedSize(20, 20);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color: %1; background-color: %2; border-radius: 4px;")
                           .arg(css_color(colors.bg_dark), css_color(fill)));
  return label;
}

QWidget* legend(const utils::ColorTable& colors) {
  auto* row_widget = new QWidget;
  auto* row = new QHBoxLayout(row_widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addStretch(1);
  row->addWidget(badge(QStringLiteral("A"), colors.accent, colors));
  row->addWidget(text_label(QStringLiteral("Type"), 12, colors.text_muted));
  row->addSpacing(15);
  row->addWidget(badge(QStringLiteral("B"), colors.error, colors));
  row->addWidget(text_label(QStringLiteral("Cancel"), 12, colors.text_muted));
  row->addStretch(1);
  return row_widget;
}

}  // namespace

const VkbLayout VKB_LAYOUT_LOWER = {{
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
    {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
    {"a", "s", "d", "f", "g", "h", "j", "k", "l", "@"},
    {"z", "x", "c", "v", "b", "n", "m", ".", "-", "_"},
    {kShift, kSpace, kBackspace, kOk},
}};

const VkbLayout VKB_LAYOUT_UPPER = {{
    {"!", "\"", "#", "$", "%", "&", "/", "(", ")", "="},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "+"},
    {"Z", "X", "C", "V", "B", "N", "M", ":", ";", "?"},
    {kShift, kSpace, kBackspace, kOk},
}};

VirtualKeyboard::VirtualKeyboard(OverlayHost& host, const utils::ColorTable& colors)
    : host_(host), colors_(colors) {}

VirtualKeyboard::~VirtualKeyboard() {
  QObject::disconnect(watch_);
  wipe_typed();
}

const VkbLayout& VirtualKeyboard::layout() const {
  return state_.shift ? VKB_LAYOUT_UPPER : VKB_LAYOUT_LOWER;
}

void VirtualKeyboard::open(QLineEdit* target_field, const QString& label) {
  if (state_.active) close(false);
  state_ = VkbState{.active = true, .target_field = target_field, .row = 0, .col = 0};
  wipe_typed();
  if (target_field) typed_ = target_field->text();
  build_dialog(label);
  build_grid();
  highlight();
  show_preview();
  host_.show_dialog(dialog_);
}

void VirtualKeyboard::close(bool save) {
  if (save && state_.target_field) {
    state_.target_field->setText(typed_);
    state_.target_field->update();
  }
  wipe_typed();
  state_.active = false;
  state_.target_field = nullptr;
  if (OverlayDialog* dialog = dialog_) {
    forget_dialog();
    host_.remove_dialog(dialog);
  }
}

void VirtualKeyboard::navigate(std::string_view direction) {
  if (!state_.active) return;
  const auto last_key = [this](int row) {
    return static_cast<int>(layout()[static_cast<std::size_t>(row)].size()) - 1;
  };
  if (direction == "up" && state_.row > 0) {
    --state_.row;
    state_.col = std::min(state_.col, last_key(state_.row));
  } else if (direction == "down" && state_.row < static_cast<int>(layout().size()) - 1) {
    ++state_.row;
    state_.col = std::min(state_.col, last_key(state_.row));
  } else if (direction == "left" && state_.col > 0) {
    --state_.col;
  } else if (direction == "right" && state_.col < last_key(state_.row)) {
    ++state_.col;
  }
  highlight();
}

void VirtualKeyboard::press_key() {
  if (!state_.active) return;
  const std::string_view key =
      layout()[static_cast<std::size_t>(state_.row)][static_cast<std::size_t>(state_.col)];
  if (key == kShift) {
    state_.shift = !state_.shift;
    build_grid();
    highlight();
    return;
  }
  if (key == kOk) {
    close(true);
    return;
  }
  if (key == kSpace) {
    typed_.append(QLatin1Char(' '));
  } else if (key == kBackspace) {
    if (typed_.isEmpty()) return;
    typed_.chop(1);
  } else {
    typed_.append(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  }
  show_preview();
}

QString VirtualKeyboard::preview_text() const {
  const QLineEdit* field = state_.target_field;
  if (field && field->echoMode() != QLineEdit::Normal) {
    const QChar mask(
        field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field));
    return QString(typed_.size(), mask);
  }
  return typed_;
}

void VirtualKeyboard::build_dialog(const QString& label) {
  auto* dialog = new OverlayDialog(true, to_qcolor(colors_.bg_card));
  dialog->setObjectName(QStringLiteral("virtual_keyboard"));
  dialog->set_padding(15);
  dialog->set_key_handler([this](DialogKey key) {
    switch (key) {
      case DialogKey::up:
        navigate("up");
        break;
      case DialogKey::down:
        navigate("down");
        break;
      case DialogKey::left:
        navigate("left");
        break;
      case DialogKey::right:
        navigate("right");
        break;
      case DialogKey::select:
        press_key();
        break;
      case DialogKey::back:
        close(false);
        break;
    }
  });
  // Closed by someone else (the host or the page going away): the typed copy goes too.
  QObject::disconnect(watch_);
  watch_ = QObject::connect(dialog, &QObject::destroyed, [this, dialog] {
    if (dialog_ != dialog && !dialog_.isNull()) return;
    forget_dialog();
    wipe_typed();
    state_.active = false;
    state_.target_field = nullptr;
  });

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->setAlignment(Qt::AlignHCenter);
  QLabel* field_label = text_label(label, 14, colors_.text_secondary);
  field_label->setObjectName(QStringLiteral("vkb_label"));
  column->addWidget(field_label, 0, Qt::AlignHCenter);

  auto* preview_box = new QFrame;
  preview_box->setObjectName(QStringLiteral("vkb_preview_box"));
  preview_box->setFixedWidth(kPreviewWidth);
  preview_box->setStyleSheet(
      QStringLiteral("QFrame#vkb_preview_box { background-color: %1; border: 1px solid %2; "
                     "border-radius: 6px; }")
          .arg(css_color(colors_.bg_dark), css_color(colors_.accent)));
  auto* preview_row = new QHBoxLayout(preview_box);
  preview_row->setContentsMargins(15, 8, 15, 8);
  preview_ = text_label(QString(), 18, colors_.text_primary);
  preview_->setObjectName(QStringLiteral("vkb_preview"));
  preview_row->addWidget(preview_);
  column->addWidget(preview_box, 0, Qt::AlignHCenter);
  column->addSpacing(8);

  grid_ = new QWidget;
  grid_->setObjectName(QStringLiteral("vkb_grid"));
  auto* rows = new QVBoxLayout(grid_);
  rows->setContentsMargins(10, 10, 10, 10);
  rows->setSpacing(4);
  keys_.clear();
  for (std::size_t r = 0; r < VKB_LAYOUT_LOWER.size(); ++r) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch(1);
    keys_.emplace_back();
    for (std::size_t c = 0; c < VKB_LAYOUT_LOWER[r].size(); ++c) {
      auto* key = new QLabel;
      key->setObjectName(QStringLiteral("vkb_key"));
      key->setAlignment(Qt::AlignCenter);
      key->setProperty("row", static_cast<int>(r));
      key->setProperty("col", static_cast<int>(c));
      row->addWidget(key);
      keys_.back().push_back(key);
    }
    row->addStretch(1);
    rows->addLayout(row);
  }
  column->addWidget(grid_, 0, Qt::AlignHCenter);
  column->addSpacing(4);
  column->addWidget(legend(colors_));
  dialog->set_content(content);
  dialog_ = dialog;
}

void VirtualKeyboard::build_grid() {
  for (std::size_t r = 0; r < keys_.size(); ++r) {
    for (std::size_t c = 0; c < keys_[r].size(); ++c) {
      const std::string_view name = layout()[r][c];
      QLabel* key = keys_[r][c];
      const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
      key->setText(name == kSpace ? QString::fromUtf8(kSpaceLabel) : text);
      key->setProperty("key", text);
      key->setFixedSize(key_width(name), kKeyHeight);
      QFont font = key->font();
      font.setPixelSize(text.size() == 1 ? 16 : 13);
      key->setFont(font);
    }
  }
}

void VirtualKeyboard::highlight() {
  for (std::size_t r = 0; r < keys_.size(); ++r) {
    for (std::size_t c = 0; c < keys_[r].size(); ++c) {
      const std::string_view name = layout()[r][c];
      std::string fill(colors_.bg_hover);
      std::string_view text = colors_.text_primary;
      if (static_cast<int>(r) == state_.row && static_cast<int>(c) == state_.col) {
        fill = colors_.accent;
        text = colors_.bg_dark;
      } else if (name == kShift && state_.shift) {
        fill = colors_.warning;
        text = colors_.bg_dark;
      } else if (name == kOk) {
        fill = colors_.success;
        text = colors_.bg_dark;
      } else if (name == kBackspace) {
        fill = std::string(colors_.error) + "60";
      }
      keys_[r][c]->setStyleSheet(
          QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 6px; }")
              .arg(css_color(fill), css_color(text)));
    }
  }
  if (grid_) grid_->update();
}

void VirtualKeyboard::show_preview() {
  if (!preview_) return;
  preview_->setText(preview_text());
  preview_->update();
}

void VirtualKeyboard::wipe_typed() {
  // Overwritten before it is dropped, so the typed password does not linger in freed memory
  // (a field that took the text holds its own copy).
  typed_.fill(QChar(u'\0'));
  typed_.clear();
  if (preview_) preview_->clear();
}

void VirtualKeyboard::forget_dialog() {
  dialog_ = nullptr;
  preview_ = nullptr;
  grid_ = nullptr;
  keys_.clear();
}

}  // namespace views

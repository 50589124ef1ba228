#include "views/settings_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "views/icons.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

constexpr int kContentWidth = 320;
constexpr int kPickerWidth = 250;

QString text_rule(int pixel_size, std::string_view color, int weight = 400) {
  return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
      .arg(css_color(color))
      .arg(pixel_size)
      .arg(weight);
}

QLabel* text_label(const QString& text, const char* name, const QString& style) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setStyleSheet(style);
  label->setWordWrap(true);
  return label;
}

QLabel* icon_in(std::string_view icon, int size, std::string_view color) {
  QLabel* label = make_icon_label(icon, size);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css_color(color)));
  return label;
}

QFrame* card(const char* name, std::string_view fill, int radius, int inset) {
  auto* box = new QFrame;
  box->setObjectName(QString::fromLatin1(name));
  box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                         .arg(QString::fromLatin1(name), css_color(fill))
                         .arg(radius));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(0);
  return box;
}

QHBoxLayout* heading_row(std::string_view icon, std::string_view icon_color, const char* heading,
                         const utils::ColorTable& colors) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(icon_in(icon, 18, icon_color));
  row->addWidget(text_label(QString::fromUtf8(heading), "settings_heading",
                            text_rule(13, colors.text_secondary, 500)),
                 1);
  return row;
}

// The ring that turns while the language change runs; it only paints while shown.
class BusyRing final : public QWidget {
 public:
  BusyRing(const QColor& color, int size) : color_(color), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("apply_btn_ring"));
    setFixedSize(size, size);
    timer_->setInterval(40);
    connect(timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { timer_->start(); }
  void hideEvent(QHideEvent*) override { timer_->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, 2.5, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = 1.5;
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
  }

 private:
  QColor color_;
  QTimer* timer_;
  int angle_ = 0;
};

// A clickable box of the legal card: [icon, text, free space, chevron].
class LegalEntry final : public QFrame {
 public:
  LegalEntry(const char* name, std::string_view icon, const QString& text,
             const utils::ColorTable& colors, std::function<void()> on_click)
      : on_click_(std::move(on_click)) {
    setObjectName(QString::fromLatin1(name));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }"
                                 "QFrame#%1:hover, QFrame#%1:focus { background: %3; }")
                      .arg(objectName(), css_color(colors.bg_card), css_color(colors.bg_selected)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(icon_in(icon, 18, colors.text_secondary));
    text_ = text_label(text, "legal_text", text_rule(13, colors.text_secondary));
    row->addWidget(text_, 1);
    row->addWidget(icon_in("chevron_right", 18, colors.text_muted));
  }
  [[nodiscard]] QLabel* text() const noexcept { return text_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      if (on_click_) on_click_();
    }
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space && on_click_) {
      on_click_();
      return;
    }
    QFrame::keyPressEvent(event);
  }

 private:
  std::function<void()> on_click_;
  QLabel* text_ = nullptr;
};

QWidget* header_block(const utils::ColorTable& colors, const TextLookup& get_text,
                      std::string_view lang, SettingsControls& controls) {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* badge = new QFrame;
  badge->setObjectName(QStringLiteral("settings_badge"));
  badge->setStyleSheet(
      QStringLiteral("QFrame#settings_badge { background: %1; border-radius: 35px; }")
          .arg(css_color(std::string(colors.accent) + "15")));
  badge->setFixedSize(70, 70);
  auto* badge_row = new QHBoxLayout(badge);
  badge_row->setContentsMargins(15, 15, 15, 15);
  badge_row->addWidget(icon_in("settings", 40, colors.accent), 0, Qt::AlignCenter);
  column->addWidget(badge, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  controls.title_text = text_label(to_qstring(get_text("settings", lang)), "settings_title",
                                   text_rule(20, colors.text_primary, 700));
  controls.subtitle = text_label(to_qstring(get_text("settings_title", lang)), "settings_subtitle",
                                 text_rule(14, colors.text_muted));
  for (QLabel* label : {controls.title_text, controls.subtitle}) {
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
  }
  return block;
}

QPushButton* apply_button(const utils::ColorTable& colors, const TextLookup& get_text,
                          std::string_view lang, SettingsControls& controls) {
  auto* button = new QPushButton;
  button->setObjectName(QStringLiteral("apply_btn"));
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton#apply_btn { background: %1; border: none; "
                                       "border-radius: 18px; min-height: 36px; }"
                                       "QPushButton#apply_btn:focus { border: 2px solid %2; }"
                                       "QPushButton#apply_btn:disabled { background: %3; }")
                            .arg(css_color(colors.accent), css_color(colors.text_primary),
                                 css_color(colors.accent_dim)));
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(20, 8, 20, 8);
  row->setSpacing(8);
  row->addStretch(1);
  auto* stack_box = new QWidget;
  stack_box->setFixedSize(18, 18);
  auto* stack = new QStackedLayout(stack_box);
  stack->setStackingMode(QStackedLayout::StackAll);
  controls.apply_btn_icon = icon_in("check", 18, colors.bg_dark);
  controls.apply_btn_icon->setObjectName(QStringLiteral("apply_btn_icon"));
  controls.apply_btn_ring = new BusyRing(to_qcolor(colors.bg_dark), 18);
  controls.apply_btn_ring->hide();
  stack->addWidget(controls.apply_btn_icon);
  stack->addWidget(controls.apply_btn_ring);
  row->addWidget(stack_box);
  controls.apply_btn_text = text_label(to_qstring(get_text("apply", lang)), "apply_btn_text",
                                       text_rule(14, colors.bg_dark, 600));
  controls.apply_btn_text->setWordWrap(false);
  row->addWidget(controls.apply_btn_text);
  row->addStretch(1);
  controls.apply_btn = button;
  return button;
}

}  // namespace

std::string_view language_name(std::string_view code) {
  for (const Language& language : LANGUAGES) {
    if (language.code == code) return language.name;
  }
  return code;
}

LanguageDropdown::LanguageDropdown(const TextLookup& get_text, std::string_view lang)
    : label_(new QLabel(to_qstring(get_text("language_label", lang)))), combo_(new QComboBox) {
  setObjectName(QStringLiteral("language_dropdown"));
  label_->setObjectName(QStringLiteral("language_label"));
  combo_->setObjectName(QStringLiteral("language_combo"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(label_);
  column->addWidget(combo_);
  setFixedWidth(kPickerWidth);
  for (const Language& language : LANGUAGES) {
    combo_->addItem(to_qstring(language.name),
                    QString::fromLatin1(language.code.data(), language.code.size()));
  }
  set_value(lang);
}

std::string LanguageDropdown::value() const {
  return combo_->currentData().toString().toStdString();
}

void LanguageDropdown::set_value(std::string_view code) {
  combo_->setCurrentIndex(combo_->findData(QString::fromLatin1(code.data(), code.size())));
}

void LanguageDropdown::set_label(const QString& text) { label_->setText(text); }

std::pair<OverlayDialog*, SettingsControls> build_settings_dialog(
    const utils::ColorTable& colors, const TextLookup& get_text, std::string_view lang,
    LanguageDropdown* language_dropdown, QLabel* status_text, std::function<void()> show_terms_fn,
    std::function<void()> show_privacy_fn, std::function<void()> apply_language_fn,
    std::function<void()> close_fn) {
  auto* dialog = new OverlayDialog(true, to_qcolor(colors.bg_card));
  dialog->setObjectName(QStringLiteral("settings_dialog"));
  dialog->set_padding(20);
  SettingsControls controls;

  auto* content = new QWidget;
  content->setFixedWidth(kContentWidth);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_block(colors, get_text, lang, controls));
  column->addSpacing(20);

  QFrame* language_card = card("language_card", colors.bg_hover, 12, 15);
  auto* language_column = static_cast<QVBoxLayout*>(language_card->layout());
  language_column->addLayout(heading_row("language", colors.accent, "Idioma / Language", colors));
  language_column->addSpacing(8);
  language_dropdown->label()->setStyleSheet(text_rule(12, colors.text_muted));
  language_dropdown->combo()->setStyleSheet(
      QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; "
                     "border-radius: 8px; padding: 6px 10px; font-size: 14px; }"
                     "QComboBox:focus { border: 1px solid %4; }"
                     "QComboBox::drop-down { border: none; width: 24px; }"
                     "QComboBox QAbstractItemView { background: %1; color: %2; "
                     "selection-background-color: %5; border: 1px solid %3; outline: none; }")
          .arg(css_color(colors.bg_card), css_color(colors.text_primary),
               css_color(colors.border_light), css_color(colors.accent),
               css_color(colors.bg_selected)));
  language_column->addWidget(language_dropdown, 0, Qt::AlignHCenter);
  language_column->addSpacing(12);
  language_column->addWidget(apply_button(colors, get_text, lang, controls));
  language_column->addSpacing(6);
  controls.more_langs =
      text_label(to_qstring(get_text("more_languages_soon", lang)), "more_langs",
                 text_rule(11, colors.text_muted) + QStringLiteral(" font-style: italic;"));
  controls.more_langs->setAlignment(Qt::AlignHCenter);
  language_column->addWidget(controls.more_langs);
  column->addWidget(language_card);
  column->addSpacing(15);

  QFrame* legal_card = card("legal_card", colors.bg_hover, 12, 15);
  auto* legal_column = static_cast<QVBoxLayout*>(legal_card->layout());
  legal_column->addLayout(heading_row("gavel", colors.text_muted, "Legal", colors));
  legal_column->addSpacing(10);
  auto* terms =
      new LegalEntry("terms_entry", "description", to_qstring(get_text("view_terms_button", lang)),
                     colors, std::move(show_terms_fn));
  legal_column->addWidget(terms);
  legal_column->addSpacing(8);
  auto* privacy = new LegalEntry("privacy_entry", "privacy_tip",
                                 to_qstring(get_text("view_privacy_button", lang)), colors,
                                 std::move(show_privacy_fn));
  legal_column->addWidget(privacy);
  controls.terms_btn_text = terms->text();
  controls.privacy_btn_text = privacy->text();
  column->addWidget(legal_card);

  column->addSpacing(12);
  status_text->setObjectName(QStringLiteral("settings_status"));
  status_text->setWordWrap(true);
  status_text->setAlignment(Qt::AlignHCenter);
  status_text->setStyleSheet(text_rule(12, colors.success));
  column->addWidget(status_text);
  column->addSpacing(5);
  controls.close_btn_text = new QPushButton(to_qstring(get_text("close", lang)));
  controls.close_btn_text->setObjectName(QStringLiteral("settings_close"));
  controls.close_btn_text->setCursor(Qt::PointingHandCursor);
  controls.close_btn_text->setStyleSheet(
      QStringLiteral("QPushButton { %1 border: none; padding: 8px 14px; border-radius: 8px; }"
                     "QPushButton:hover, QPushButton:focus { background: %2; }")
          .arg(text_rule(14, colors.accent, 500), css_color(colors.bg_hover)));
  column->addWidget(controls.close_btn_text, 0, Qt::AlignHCenter);
  dialog->set_content(content);

  QObject::connect(controls.apply_btn, &QPushButton::clicked, dialog,
                   [apply = std::move(apply_language_fn)] {
                     if (apply) apply();
                   });
  QObject::connect(controls.close_btn_text, &QPushButton::clicked, dialog, [close_fn] {
    if (close_fn) close_fn();
  });
  // Escape or the controller's back button closes it as the Close button does.
  dialog->set_kept([status_text] { status_text->clear(); });
  return {dialog, controls};
}

void open_settings(OverlayDialog* dialog, QLabel* status_text, LanguageDropdown* language_dropdown,
                   const utils::SettingsStore& app_settings, OverlayHost& overlays) {
  status_text->clear();
  language_dropdown->set_value(app_settings.get_string("language").value_or("en"));
  overlays.show_dialog(dialog);
}

void close_settings(OverlayDialog* dialog, QLabel* status_text, OverlayHost& overlays) {
  overlays.remove_dialog(dialog);
  status_text->clear();
}

void rebuild_settings_lang(const SettingsControls& controls, const TextLookup& get_text,
                           std::string_view lang) {
  const auto set = [&](auto* control, std::string_view key) {
    control->setText(to_qstring(get_text(key, lang)));
  };
  set(controls.title_text, "settings");
  set(controls.subtitle, "settings_title");
  set(controls.more_langs, "more_languages_soon");
  set(controls.apply_btn_text, "apply");
  set(controls.close_btn_text, "close");
  set(controls.terms_btn_text, "view_terms_button");
  set(controls.privacy_btn_text, "view_privacy_button");
}

void show_apply_busy(const SettingsControls& controls, std::string_view lang_name) {
  controls.apply_btn_icon->hide();
  controls.apply_btn_ring->show();
  controls.apply_btn_text->setText(to_qstring(lang_name) + QStringLiteral("..."));
  controls.apply_btn->setEnabled(false);
}

void show_apply_ready(const SettingsControls& controls, const TextLookup& get_text,
                      std::string_view lang) {
  controls.apply_btn_ring->hide();
  controls.apply_btn_icon->show();
  controls.apply_btn_text->setText(to_qstring(get_text("apply", lang)));
  controls.apply_btn->setEnabled(true);
}

}  // namespace views

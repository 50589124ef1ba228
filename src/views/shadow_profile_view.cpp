#include "views/shadow_profile_view.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/icons.h"
#include "views/shadow_profile_actions.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

constexpr int kFieldWidth = 300;
constexpr const char* kNinja = "\U0001F977";

// Builds the widgets of one screen, keeping what the handlers change in `widgets`.
class Builder {
 public:
  Builder(ViewContext& ctx, ShadowProfileWidgets& widgets, bool admin)
      : ctx_(ctx), colors_(ctx.colors), w_(widgets), lang_(ctx.get_lang()), admin_(admin) {}

  QWidget* build();

 private:
  QString text(std::string_view key) const { return to_qstring(ctx_.get_text(key, lang_)); }

  QLabel* label(const QString& text, int size, std::string_view color, bool bold = false,
                bool centred = false);
  QLabel* keyed(std::string_view key, int size, std::string_view color, bool bold = false,
                bool centred = false);
  QLabel* icon(std::string_view name, int size, std::string_view color);
  QFrame* box(QLayout* inner, std::string_view fill, QMargins padding, int radius,
              const char* name);
  QFrame* password_frame(QLineEdit*& field, QLabel*& caption, std::string_view key,
                         const char* field_name, const char* frame_name);
  QPushButton* raised_button(std::string_view key, std::string_view icon_name, const char* name);
  QLabel* status_line(int index);
  QProgressBar* progress_bar(int index);
  QWidget* header();
  QWidget* create_panel();
  QWidget* ready_panel();
  QWidget* active_panel();

  ViewContext& ctx_;
  const utils::ColorTable& colors_;
  ShadowProfileWidgets& w_;
  const std::string lang_;
  const bool admin_;
};

// The emoji's font. Qt's Windows font engine fails on colour-bitmap emoji fonts such as Noto Color
// Emoji (under Wine, which has no Segoe UI Emoji and falls back to one, it crashes), so on
// Windows the emoji takes Segoe UI Emoji or no font at all.
QFont emoji_font(int pixel_size) {
  QFont font;
  font.setPixelSize(pixel_size);
  if (QGuiApplication::platformName() == QStringLiteral("windows")) {
    font.setFamilies({QStringLiteral("Segoe UI Emoji")});
    font.setStyleStrategy(QFont::NoFontMerging);
  } else {
    font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Apple Color Emoji")});
  }
  return font;
}

QVBoxLayout* centred_column(QWidget* panel) {
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

QHBoxLayout* row_of(std::initializer_list<QWidget*> items, int spacing) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  for (QWidget* item : items) row->addWidget(item);
  return row;
}

QLabel* Builder::label(const QString& text, int size, std::string_view color, bool bold,
                       bool centred) {
  QLabel* label = text_label(text, size, color, bold);
  label->setWordWrap(true);
  if (centred) label->setAlignment(Qt::AlignCenter);
  return label;
}

QLabel* Builder::keyed(std::string_view key, int size, std::string_view color, bool bold,
                       bool centred) {
  QLabel* made = label(text(key), size, color, bold, centred);
  w_.keyed_texts.emplace_back(made, std::string(key));
  return made;
}

QLabel* Builder::icon(std::string_view name, int size, std::string_view color) {
  QLabel* made = make_icon_label(name, size);
  made->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(color)));
  return made;
}

QFrame* Builder::box(QLayout* inner, std::string_view fill, QMargins padding, int radius,
                     const char* name) {
  auto* frame = new QFrame;
  frame->setObjectName(QString::fromLatin1(name));
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px; }")
                           .arg(QString::fromLatin1(name), css_color(fill))
                           .arg(radius));
  inner->setContentsMargins(padding);
  frame->setLayout(inner);
  return frame;
}

QFrame* Builder::password_frame(QLineEdit*& field, QLabel*& caption, std::string_view key,
                                const char* field_name, const char* frame_name) {
  field = new QLineEdit;
  field->setObjectName(QString::fromLatin1(field_name));
  field->setEchoMode(QLineEdit::Password);
  field->setFixedWidth(kFieldWidth);
  QFont font = field->font();
  font.setPixelSize(16);
  field->setFont(font);
  field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: "
                                      "1px solid %2; border-radius: 6px; padding: 8px 10px; } "
                                      "QLineEdit:focus { border: 1px solid %3; }")
                           .arg(css_color(colors_.text_primary), css_color(colors_.text_muted),
                                css_color(colors_.accent)));
  // The reveal control at the field's right end.
  const QColor muted = to_qcolor(colors_.text_muted);
  QAction* reveal =
      field->addAction(icon_image("visibility", 20, muted), QLineEdit::TrailingPosition);
  reveal->setObjectName(QString::fromLatin1(field_name) + QStringLiteral("_reveal"));
  QObject::connect(reveal, &QAction::triggered, field, [field, reveal, muted] {
    const bool hidden = field->echoMode() == QLineEdit::Password;
    field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    reveal->setIcon(icon_image(hidden ? "visibility_off" : "visibility", 20, muted));
  });

  caption = label(text(key), 12, colors_.text_secondary);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  column->addWidget(caption);
  column->addWidget(field);
  auto* frame = new QFrame;
  frame->setObjectName(QString::fromLatin1(frame_name));
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: none; background: transparent; "
                                      "border-radius: 8px; }")
                           .arg(QString::fromLatin1(frame_name)));
  column->setContentsMargins(2, 2, 2, 2);
  frame->setLayout(column);
  return frame;
}

QPushButton* Builder::raised_button(std::string_view key, std::string_view icon_name,
                                    const char* name) {
  auto* button = new QPushButton(text(key));
  button->setObjectName(QString::fromLatin1(name));
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(icon_image(icon_name, 20, to_qcolor(colors_.bg_dark)));
  button->setIconSize(QSize(20, 20));
  button->setStyleSheet(
      QStringLiteral("QPushButton#%1 { background-color: %2; color: %3; "
                     "border: none; border-radius: 8px; padding: 12px 24px; "
                     "font-size: 15px; font-weight: 600; } QPushButton#%1:disabled "
                     "{ background-color: %4; }")
          .arg(QString::fromLatin1(name), css_color(colors_.accent), css_color(colors_.bg_dark),
               css_color(colors_.text_muted)));
  return button;
}

QLabel* Builder::status_line(int index) {
  QLabel* status = label(QString(), 14, colors_.text_muted, false, true);
  status->setObjectName(QStringLiteral("shadow_status_text"));
  status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  w_.shadow_status_text[static_cast<std::size_t>(index)] = status;
  return status;
}

QProgressBar* Builder::progress_bar(int index) {
  auto* bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("shadow_progress"));
  bar->setRange(0, 100);
  bar->setTextVisible(false);
  bar->setFixedSize(kFieldWidth, 6);
  bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; "
                                    "border-radius: 3px; } QProgressBar::chunk { "
                                    "background-color: %2; border-radius: 3px; }")
                         .arg(css_color(colors_.bg_hover), css_color(colors_.accent)));
  bar->hide();
  w_.progress[static_cast<std::size_t>(index)] = bar;
  return bar;
}

QWidget* Builder::header() {
  auto* header = new QWidget;
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  w_.shadow_header_title = label(text("shadow_profile"), 23, colors_.accent, true);
  w_.shadow_header_title->setWordWrap(false);
  w_.shadow_info_btn = make_icon_button("info_outline", 20);
  w_.shadow_info_btn->setObjectName(QStringLiteral("shadow_info_btn"));
  w_.shadow_info_btn->setToolTip(text("shadow_profile_info_title"));
  w_.shadow_info_btn->setStyleSheet(
      QStringLiteral("QToolButton#shadow_info_btn { color: %1; padding: 4px; border: none; }")
          .arg(css_color(colors_.text_muted)));
  QHBoxLayout* title_row = row_of(
      {icon("person_add", 28, colors_.accent), w_.shadow_header_title, w_.shadow_info_btn}, 10);
  title_row->addStretch(1);
  column->addLayout(title_row);
  w_.shadow_header_subtitle =
      label(text("shadow_profile_full_subtitle"), 15, colors_.text_secondary);
  column->addWidget(w_.shadow_header_subtitle);
  return header;
}

QWidget* Builder::create_panel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("shadow_create_content"));
  QVBoxLayout* column = centred_column(panel);
  column->addSpacing(10);
  QLabel* ninja = label(QString::fromUtf8(kNinja), 58, colors_.text_primary, false, true);
  ninja->setObjectName(QStringLiteral("shadow_emoji"));
  ninja->setFont(emoji_font(58));
  column->addWidget(ninja);
  column->addSpacing(12);
  column->addWidget(keyed("dedicated_gaming_account", 21, colors_.text_primary, true, true));
  column->addSpacing(6);
  column->addWidget(keyed("create_exclusive_profile", 14, colors_.text_secondary, false, true));
  column->addSpacing(18);
  w_.shadow_password_container =
      password_frame(w_.shadow_password_field, w_.password_label, "password_label",
                     "shadow_password_field", "shadow_password_container");
  column->addWidget(w_.shadow_password_container, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  w_.shadow_confirm_container =
      password_frame(w_.shadow_confirm_field, w_.confirm_password_label, "confirm_password_label",
                     "shadow_confirm_field", "shadow_confirm_container");
  column->addWidget(w_.shadow_confirm_container, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  auto* hint = new QWidget;
  QLabel* hint_text = keyed("press_a_gamepad", 12, colors_.text_muted);
  hint_text->setWordWrap(false);
  QHBoxLayout* hint_row = row_of({icon("gamepad", 16, colors_.text_muted), hint_text}, 4);
  hint->setLayout(hint_row);
  column->addWidget(hint, 0, Qt::AlignHCenter);
  column->addSpacing(4);
  column->addWidget(keyed("remember_password_warning", 13, colors_.warning, false, true));
  column->addSpacing(12);
  column->addWidget(status_line(0));
  column->addWidget(progress_bar(0), 0, Qt::AlignHCenter);
  column->addSpacing(10);
  w_.shadow_create_btn = raised_button("create_shadow_profile", "person_add", "shadow_create_btn");
  column->addWidget(w_.shadow_create_btn, 0, Qt::AlignHCenter);
  if (!admin_) {
    column->addSpacing(10);
    column->addWidget(keyed("admin_permissions_required", 12, colors_.error, false, true));
  }
  return panel;
}

QWidget* Builder::ready_panel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("shadow_exists_content"));
  QVBoxLayout* column = centred_column(panel);
  column->addSpacing(10);
  column->addWidget(icon("check_circle", 58, colors_.accent), 0, Qt::AlignHCenter);
  column->addSpacing(12);
  column->addWidget(keyed("shadow_profile_ready", 21, colors_.text_primary, true, true));
  column->addSpacing(4);
  QLabel* user =
      label(QStringLiteral("User: %1").arg(to_qstring(utils::ShadowProfile::PROFILE_USERNAME)), 15,
            colors_.accent, false, true);
  user->setObjectName(QStringLiteral("shadow_user_text"));
  column->addWidget(user);
  column->addSpacing(15);
  auto* desc = new QVBoxLayout;
  desc->addWidget(keyed("shadow_profile_ready_desc", 14, colors_.text_primary, false, true));
  column->addWidget(box(desc, colors_.bg_hover, {18, 18, 18, 18}, 10, "shadow_ready_box"));
  column->addSpacing(8);
  w_.shadow_first_login_warning_text = label(QString(), 12, colors_.info);
  set_notice_text(w_.shadow_first_login_warning_text, text("shadow_first_login_warning"));
  auto* notice =
      row_of({icon("info_outline", 16, colors_.info), w_.shadow_first_login_warning_text}, 6);
  notice->insertStretch(0, 1);
  notice->addStretch(1);
  column->addWidget(box(notice, colors_.bg_primary, {12, 8, 12, 8}, 8, "shadow_first_login_box"));
  column->addSpacing(12);
  w_.shadow_switch_btn = raised_button("switch_to_shadow", "swap_horiz", "shadow_switch_btn");
  column->addWidget(w_.shadow_switch_btn, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  column->addWidget(status_line(1));
  column->addWidget(progress_bar(1), 0, Qt::AlignHCenter);
  column->addSpacing(20);
  w_.shadow_delete_btn = new QPushButton(text("delete_shadow_profile"));
  w_.shadow_delete_btn->setObjectName(QStringLiteral("shadow_delete_btn"));
  w_.shadow_delete_btn->setCursor(Qt::PointingHandCursor);
  w_.shadow_delete_btn->setIcon(icon_image("delete_outline", 18, to_qcolor(colors_.error)));
  w_.shadow_delete_btn->setStyleSheet(
      QStringLiteral("QPushButton#shadow_delete_btn { color: %1; background: transparent; border: "
                     "none; padding: 8px 14px; border-radius: 8px; font-size: 14px; } "
                     "QPushButton#shadow_delete_btn:hover { background-color: %2; }")
          .arg(css_color(colors_.error), css_color(std::string(colors_.error) + "1A")));
  column->addWidget(w_.shadow_delete_btn, 0, Qt::AlignHCenter);
  return panel;
}

QWidget* Builder::active_panel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("shadow_active_content"));
  QVBoxLayout* column = centred_column(panel);
  column->addSpacing(10);
  column->addWidget(icon("sports_esports", 58, colors_.accent), 0, Qt::AlignHCenter);
  column->addSpacing(12);
  column->addWidget(keyed("gaming_mode_active", 21, colors_.accent, true, true));
  column->addSpacing(4);
  column->addWidget(keyed("using_shadow_profile", 15, colors_.text_primary, false, true));
  column->addSpacing(18);
  auto* benefits = new QVBoxLayout;
  benefits->setSpacing(8);
  for (const char* key : {"shadow_benefit_dedicated", "shadow_benefit_no_background",
                          "shadow_benefit_main_untouched"}) {
    QLabel* benefit = keyed(key, 14, colors_.text_primary);
    benefit->setWordWrap(false);
    QHBoxLayout* row = row_of({icon("check", 18, colors_.accent), benefit}, 8);
    row->addStretch(1);
    benefits->addLayout(row);
  }
  column->addWidget(box(benefits, colors_.bg_hover, {18, 18, 18, 18}, 10, "shadow_benefits_box"), 0,
                    Qt::AlignHCenter);
  column->addSpacing(15);
  column->addWidget(keyed("shadow_return_hint", 13, colors_.text_muted, false, true));
  return panel;
}

QWidget* Builder::build() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("shadow_profile_view"));
  auto* outer = new QVBoxLayout(view);
  outer->setContentsMargins(18, 18, 18, 18);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("shadow_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea#shadow_scroll { background: transparent; }"));
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("shadow_scroll_content"));
  content->setStyleSheet(
      QStringLiteral("QWidget#shadow_scroll_content { background: transparent; }"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header());
  column->addSpacing(12);

  w_.shadow_create_content = create_panel();
  w_.shadow_exists_content = ready_panel();
  w_.shadow_active_content = active_panel();
  auto* panels = new QVBoxLayout;
  for (QWidget* panel :
       {w_.shadow_create_content, w_.shadow_exists_content, w_.shadow_active_content}) {
    panels->addWidget(panel);
  }
  w_.shadow_exists_content->hide();
  w_.shadow_active_content->hide();
  column->addWidget(box(panels, colors_.bg_card, {22, 22, 22, 22}, 12, "shadow_card"));
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  view->hide();
  w_.view = view;
  return view;
}

}  // namespace

std::vector<ViewParts> build_shadow_profile_view(ViewContext& ctx) {
  if (ctx.shadow_profile == nullptr) return {};
  utils::ShadowProfile& profile = *ctx.shadow_profile;
  auto screen = std::make_shared<ShadowProfileScreen>(ctx, profile);
  ShadowProfileWidgets& w = screen->widgets;
  Builder(ctx, w, profile.is_admin()).build();

  QObject::connect(w.shadow_info_btn, &QToolButton::clicked, w.view, [&ctx] {
    show_info_texts(ctx, "shadow_profile_info_title", "shadow_profile_info_content");
  });
  QObject::connect(w.shadow_create_btn, &QPushButton::clicked, w.view,
                   [screen] { on_create(screen); });
  QObject::connect(w.shadow_switch_btn, &QPushButton::clicked, w.view,
                   [screen] { on_switch(screen); });
  QObject::connect(w.shadow_delete_btn, &QPushButton::clicked, w.view,
                   [screen] { on_delete(screen); });
  // The password field's Enter moves on to the confirmation, the confirmation's creates.
  QObject::connect(w.shadow_password_field, &QLineEdit::returnPressed, w.view,
                   [field = w.shadow_confirm_field] { field->setFocus(); });
  QObject::connect(w.shadow_confirm_field, &QLineEdit::returnPressed, w.view,
                   [screen] { on_create(screen); });

  ViewParts parts;
  parts.view_id = "shadow_profile";
  parts.name = "Shadow Profile";
  parts.view = w.view;
  parts.buttons = std::make_shared<ButtonList>(
      ButtonList{w.shadow_create_btn, w.shadow_switch_btn, w.shadow_delete_btn});
  parts.nav.widgets["shadow_create_content"] = w.shadow_create_content;
  parts.nav.widgets["shadow_field_containers"] =
      std::make_shared<RowList>(RowList{w.shadow_password_container, w.shadow_confirm_container});
  parts.nav.widgets["shadow_password_field"] = w.shadow_password_field;
  parts.nav.widgets["shadow_confirm_field"] = w.shadow_confirm_field;
  parts.rebuild = [screen](const std::string& lang) { rebuild_view(*screen, lang); };
  parts.sync = [screen] { return sync_view(screen); };
  return {std::move(parts)};
}

}  // namespace views

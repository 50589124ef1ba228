#include "views/shadow_profile_actions.h"

#include <algorithm>

#include <QByteArray>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "translations/translations.h"
#include "views/dialogs.h"
#include "views/overlay_host.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

QString text_of(const ShadowProfileScreen& screen, std::string_view key, std::string_view lang) {
  return to_qstring(screen.ctx.get_text(key, lang));
}

void show_status(ShadowProfileScreen& screen, const QString& text, std::string_view color) {
  for (QLabel* status : screen.widgets.shadow_status_text) {
    if (!status) continue;
    status->setText(text);
    status->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(css_color(color)));
  }
}

// A handler's message.
void set_status(ShadowProfileScreen& screen, const QString& text, std::string_view color) {
  ++screen.status_writes;
  show_status(screen, text, color);
}

void show_panel(ShadowProfileScreen& screen, const utils::ProfileInfo& info) {
  ShadowProfileWidgets& w = screen.widgets;
  w.shadow_active_content->setVisible(info.is_current);
  w.shadow_exists_content->setVisible(!info.is_current && info.exists);
  w.shadow_create_content->setVisible(!info.is_current && !info.exists);
}

void set_progress(ShadowProfileScreen& screen, int percent) {
  for (QProgressBar* bar : screen.widgets.progress) {
    if (bar) bar->setValue(percent);
  }
}

// While an operation runs its buttons and the fields rest and the progress shows.
void set_working(ShadowProfileScreen& screen, bool working) {
  screen.working = working;
  ShadowProfileWidgets& w = screen.widgets;
  for (QWidget* control : std::initializer_list<QWidget*>{
           w.shadow_create_btn, w.shadow_switch_btn, w.shadow_delete_btn, w.shadow_password_field,
           w.shadow_confirm_field}) {
    if (control) control->setEnabled(!working);
  }
  set_progress(screen, 0);
  for (QProgressBar* bar : w.progress) {
    if (bar) bar->setVisible(working);
  }
}

// The field's text as a secret; the copy made on the way is wiped. The field's own text stays
// until the field is cleared.
platform::SecretText read_secret(const QLineEdit* field) {
  if (!field) return {};
  QByteArray utf8 = field->text().toUtf8();
  platform::SecretText secret(std::string_view(utf8.constData(), utf8.size()));
  platform::secure_wipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return secret;
}

bool has_blank_edge(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  return !text.empty() && (blank(text.front()) || blank(text.back()));
}

utils::ShadowProgress progress_for(const ShadowScreenPtr& screen) {
  return [screen](int percent) {
    post_to_ui(screen->widgets.view, [screen, percent] {
      if (screen->widgets.view) set_progress(*screen, percent);
    });
  };
}

// Runs `operation` on a worker, then asks for the account's state when it succeeded and
// `refresh` is set, and shows the outcome on the UI thread.
void run_operation(const ShadowScreenPtr& screen, const char* thread_name, bool refresh,
                   std::function<utils::ActionResult()> operation,
                   std::function<void(bool done)> on_done = {}) {
  set_working(*screen, true);
  start_daemon_thread(QString::fromLatin1(thread_name), [screen, refresh, operation, on_done] {
    const utils::ActionResult result = operation();
    std::optional<utils::ProfileInfo> info;
    if (result.first && refresh) info = screen->profile.get_profile_info();
    post_to_ui(screen->widgets.view, [screen, result, info, on_done] {
      ShadowProfileScreen& s = *screen;
      if (!s.widgets.view) return;
      set_working(s, false);
      if (on_done) on_done(result.first);
      if (info) update_view(s, *info);
      set_status(s, to_qstring(result.second),
                 result.first ? s.ctx.colors.accent : s.ctx.colors.error);
      s.widgets.view->update();
    });
  });
}

QLabel* dialog_label(const QString& text, int size, std::string_view color, bool bold = false) {
  QLabel* label = text_label(text, size, color, bold);
  label->setWordWrap(true);
  return label;
}

}  // namespace

void update_view(ShadowProfileScreen& screen, const utils::ProfileInfo& info) {
  show_panel(screen, info);
  show_status(screen, QString(), screen.ctx.colors.text_muted);
}

UiStep sync_view(const ShadowScreenPtr& screen) {
  const int writes = screen->status_writes.load();
  const utils::ProfileInfo info = screen->profile.get_profile_info();
  return [screen, info, writes] {
    // An operation in progress shows its own outcome when it ends, and a message written
    // since this synchronisation began stays.
    if (!screen->widgets.view || screen->working) return;
    if (screen->status_writes.load() == writes) {
      update_view(*screen, info);
    } else {
      show_panel(*screen, info);
    }
  };
}

void rebuild_view(ShadowProfileScreen& screen, const std::string& lang) {
  ShadowProfileWidgets& w = screen.widgets;
  for (const auto& [label, key] : w.keyed_texts) label->setText(text_of(screen, key, lang));
  w.shadow_header_title->setText(text_of(screen, "shadow_profile", lang));
  w.shadow_header_subtitle->setText(text_of(screen, "shadow_profile_full_subtitle", lang));
  w.shadow_info_btn->setToolTip(text_of(screen, "shadow_profile_info_title", lang));
  set_notice_text(w.shadow_first_login_warning_text,
                  text_of(screen, "shadow_first_login_warning", lang));
  w.password_label->setText(text_of(screen, "password_label", lang));
  w.confirm_password_label->setText(text_of(screen, "confirm_password_label", lang));
  w.shadow_create_btn->setText(text_of(screen, "create_shadow_profile", lang));
  w.shadow_switch_btn->setText(text_of(screen, "switch_to_shadow", lang));
  w.shadow_delete_btn->setText(text_of(screen, "delete_shadow_profile", lang));
}

void set_notice_text(QLabel* label, const QString& text, int max_width) {
  label->setText(text);
  label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(text) + 2, max_width));
}

std::optional<std::string_view> password_check(const platform::SecretText& password,
                                               const platform::SecretText& confirm) {
  if (password.empty()) return "password_empty_error";
  if (has_blank_edge(password.view()) || has_blank_edge(confirm.view())) {
    return "password_blank_error";
  }
  if (password.view() != confirm.view()) return "passwords_not_match_error";
  if (password.characters() < 4) return "password_min_length_error";
  if (password.characters() > utils::ShadowProfile::MAX_PASSWORD_CHARACTERS) {
    return "password_max_length_error";
  }
  return std::nullopt;
}

void on_create(const ShadowScreenPtr& screen) {
  ShadowProfileScreen& s = *screen;
  if (s.working) return;
  const std::string lang = s.ctx.get_lang();
  auto password =
      std::make_shared<platform::SecretText>(read_secret(s.widgets.shadow_password_field));
  const platform::SecretText confirm = read_secret(s.widgets.shadow_confirm_field);
  if (const auto refusal = password_check(*password, confirm)) {
    set_status(s, text_of(s, *refusal, lang), s.ctx.colors.error);
    s.widgets.view->update();
    return;
  }
  set_status(s, text_of(s, "shadow_creating", lang), s.ctx.colors.info);
  const auto progress = progress_for(screen);
  run_operation(
      screen, "shadow create", true,
      // The worker's copies of the password go, and are wiped, when it ends.
      [screen, password, progress] { return screen->profile.create_profile(*password, progress); },
      [screen](bool done) {
        if (!done) return;
        screen->widgets.shadow_password_field->clear();
        screen->widgets.shadow_confirm_field->clear();
      });
}

void on_switch(const ShadowScreenPtr& screen) {
  if (screen->working) return;
  run_operation(screen, "shadow switch", false,
                [screen] { return screen->profile.switch_to_profile(); });
}

void on_delete(const ShadowScreenPtr& screen) {
  ShadowProfileScreen& s = *screen;
  if (s.working) return;
  const std::string lang = s.ctx.get_lang();
  const utils::ColorTable& colors = s.ctx.colors;
  auto* dialog = new OverlayDialog(true, to_qcolor(colors.bg_card));
  dialog->setObjectName(QStringLiteral("delete_shadow_dialog"));
  dialog->set_title(
      dialog_label(text_of(s, "delete_shadow_title", lang), 20, colors.text_primary, true));

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(dialog_label(text_of(s, "delete_shadow_msg", lang), 14, colors.text_secondary));
  const QString folder_text =
      to_qstring(translations::fill_placeholders(s.ctx.get_text("delete_shadow_folder_msg", lang),
                                                 {{"path", s.profile.get_profile_folder()}}));
  QLabel* folder = dialog_label(folder_text, 12, colors.text_muted);
  folder->setObjectName(QStringLiteral("delete_shadow_folder"));
  column->addWidget(folder);
  column->addWidget(dialog_label(text_of(s, "delete_shadow_irreversible", lang), 12, colors.error));
  dialog->set_content(content);

  QPushButton* cancel =
      text_button(text_of(s, "confirm_cancel", lang), colors.text_secondary, "delete_cancel");
  QPushButton* confirm =
      text_button(text_of(s, "delete_shadow_profile", lang), colors.error, "delete_confirm");
  OverlayHost* host = &s.ctx.overlays;
  const QPointer<OverlayDialog> guard(dialog);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [host, guard] {
    if (guard) host->remove_dialog(guard);
  });
  QObject::connect(confirm, &QPushButton::clicked, dialog, [host, guard, screen] {
    if (guard) host->remove_dialog(guard);
    if (screen->working) return;
    set_status(*screen, text_of(*screen, "shadow_deleting", screen->ctx.get_lang()),
               screen->ctx.colors.info);
    const auto progress = progress_for(screen);
    run_operation(screen, "shadow delete", true,
                  [screen, progress] { return screen->profile.delete_profile(true, progress); });
  });
  dialog->set_actions({cancel, confirm});
  host->show_dialog(dialog);
}

}  // namespace views

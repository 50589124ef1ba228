#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QPointer>

#include "platform/secret.h"
#include "utils/shadow_profile.h"
#include "views/view_context.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

namespace views {

// The widgets of the gaming-account screen that its handlers change.
struct ShadowProfileWidgets {
  // The screen's root; the other widgets live as long as it does.
  QPointer<QWidget> view;
  QLabel* shadow_header_title = nullptr;
  QLabel* shadow_header_subtitle = nullptr;
  QToolButton* shadow_info_btn = nullptr;
  QWidget* shadow_create_content = nullptr;
  QWidget* shadow_exists_content = nullptr;
  QWidget* shadow_active_content = nullptr;
  QLineEdit* shadow_password_field = nullptr;
  QLineEdit* shadow_confirm_field = nullptr;
  QFrame* shadow_password_container = nullptr;
  QFrame* shadow_confirm_container = nullptr;
  QLabel* password_label = nullptr;
  QLabel* confirm_password_label = nullptr;
  // The one status line at its two places, the create and the ready panel, with the progress
  // bar below each.
  std::array<QLabel*, 2> shadow_status_text{};
  std::array<QProgressBar*, 2> progress{};
  QPushButton* shadow_create_btn = nullptr;
  QPushButton* shadow_switch_btn = nullptr;
  QPushButton* shadow_delete_btn = nullptr;
  QLabel* shadow_first_login_warning_text = nullptr;
  // Every other text with a key, re-texted with the rest.
  std::vector<std::pair<QLabel*, std::string>> keyed_texts;
};

// The screen's state shared by its handlers and the workers they start. Widgets are reached
// only on the UI thread; a worker posts its outcome there.
struct ShadowProfileScreen {
  ShadowProfileScreen(ViewContext& context, utils::ShadowProfile& shadow_profile)
      : ctx(context), profile(shadow_profile) {}

  ViewContext& ctx;
  utils::ShadowProfile& profile;
  ShadowProfileWidgets widgets;
  bool working = false;  // an operation runs; UI thread only
  // Counts the handlers' writes of the status line, so that a synchronisation that started
  // before one does not wipe it.
  std::atomic<int> status_writes{0};
};

using ShadowScreenPtr = std::shared_ptr<ShadowProfileScreen>;

// The panel of the account's state (inside the account the active one, an existing account the
// ready one, else the create one) and an empty status line. UI thread.
void update_view(ShadowProfileScreen& screen, const utils::ProfileInfo& info);
// The synchronisation: asks Windows on the calling thread and answers the step for the UI.
[[nodiscard]] UiStep sync_view(const ShadowScreenPtr& screen);
// Every keyed text in `lang`; the status line and "User: Torvane" stay.
void rebuild_view(ShadowProfileScreen& screen, const std::string& lang);

// The field checks, in order; the text key of the first that fails, or absent.
[[nodiscard]] std::optional<std::string_view> password_check(const platform::SecretText& password,
                                                             const platform::SecretText& confirm);

// Sets a one-line notice that wraps only past `max_width` pixels.
void set_notice_text(QLabel* label, const QString& text, int max_width = 560);

void on_create(const ShadowScreenPtr& screen);
void on_switch(const ShadowScreenPtr& screen);
void on_delete(const ShadowScreenPtr& screen);

}  // namespace views

#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "utils/app_settings_io.h"
#include "utils/colors.h"
#include "views/overlay_host.h"

class QPushButton;

namespace views {

// The online privacy page, named when the policy file cannot be read.
[[nodiscard]] std::string_view privacy_page_url();

// A flat button of the dialogs: `color` text on no ground, lit while hovered or focused.
[[nodiscard]] QPushButton* text_button(const QString& text, std::string_view color,
                                       const char* name);

// A dialog with one "OK" button; a click outside it closes it too.
void show_info_dialog(OverlayHost& host, const utils::ColorTable& colors, const QString& title,
                      const QString& content);

// A modal question with a cancelling text button and a confirming raised button. Either button
// closes the dialog and then calls its action. Closed any other way (the page's dialogs popped
// from elsewhere), it counts as cancelled.
struct QuestionDialog {
  const char* name;  // the dialog's object name
  QWidget* title;    // the title line; see dialog_title_row
  QWidget* content;  // the dialog takes ownership of both
  QString cancel_text;
  std::string_view cancel_color;
  const char* cancel_name;
  QString confirm_text;
  std::string_view confirm_fill;
  std::string_view confirm_color;
  const char* confirm_name;
  std::function<void()> on_cancel;
  std::function<void()> on_confirm;
};
void show_question_dialog(OverlayHost& host, const utils::ColorTable& colors,
                          QuestionDialog question);

// A dialog's title line: `icon` beside the title in bold.
[[nodiscard]] QWidget* dialog_title_row(QWidget* icon, const QString& title, int spacing,
                                        const utils::ColorTable& colors);

// A modal dialog whose "Yes, Apply" button closes it and then calls `on_confirm`; Cancel only
// closes it.
void show_confirmation_dialog(OverlayHost& host, std::string_view lang,
                              const utils::ColorTable& colors, const QString& title,
                              const QString& message, std::function<void()> on_confirm);

// The disclaimer shown read-only as the terms and conditions.
void show_disclaimer_readonly(OverlayHost& host, std::string_view lang,
                              const utils::ColorTable& colors);

// The text the privacy dialog shows for `lang` from the policy file's text: the section under
// the language's banner, else the English one, headed by its title; absent when the file has
// neither.
[[nodiscard]] std::optional<std::string> select_privacy_section(std::string_view file_text,
                                                                std::string_view lang);

// Reads `policy_file` and shows its section for `lang` in a scrolling read-only view.
void show_privacy_policy(OverlayHost& host, std::string_view lang, const utils::ColorTable& colors,
                         const std::filesystem::path& policy_file);

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The first-run disclaimer. Accepting records `disclaimer_accepted` and its date (from `now`) in
// `settings` and saves them, then closes and calls `on_complete_callback(true)`; declining
// writes nothing, closes and calls it with false.
void show_disclaimer_dialog(OverlayHost& host, std::string_view lang,
                            const utils::ColorTable& colors, utils::SettingsStore& settings,
                            WallClock now, std::function<void(bool)> on_complete_callback);

}  // namespace views

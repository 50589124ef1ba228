#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QWidget>

#include "utils/app_settings_io.h"
#include "utils/colors.h"
#include "views/menu.h"
#include "views/overlay_host.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace views {

struct Language {
  std::string_view code;
  std::string_view name;  // the language's own name
};

// LANGUAGES: the 15 languages of the text table, in the picker's order.
inline constexpr std::array<Language, 15> LANGUAGES = {{
    {"en", "English"},
    {"es", "Espa\xC3\xB1ol"},
    {"de", "Deutsch"},
    {"fr",
     "Fran\xC3\xA7"
     "ais"},
    {"pt", "Portugu\xC3\xAAs"},
    {"it", "Italiano"},
    {"ru", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
    {"zh", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"ja", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"ko", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},
    {"sv", "Svenska"},
    {"pl", "Polski"},
    {"tr",
     "T\xC3\xBCrk\xC3\xA7"
     "e"},
    {"nl", "Nederlands"},
    {"ar", "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9"},
}};

// The own name of a language code; the code itself for an unknown one.
[[nodiscard]] std::string_view language_name(std::string_view code);

// The picker: its label (`language_label`) above a drop-down of the 15 languages whose keys are
// the codes. Choosing does nothing by itself.
class LanguageDropdown : public QWidget {
 public:
  LanguageDropdown(const TextLookup& get_text, std::string_view lang);

  // The chosen code; empty when nothing is chosen.
  [[nodiscard]] std::string value() const;
  void set_value(std::string_view code);
  void set_label(const QString& text);
  [[nodiscard]] QComboBox* combo() const noexcept { return combo_; }
  [[nodiscard]] QLabel* label() const noexcept { return label_; }

 private:
  QLabel* label_;
  QComboBox* combo_;
};

// The dialog's controls that the language change and the Apply button's busy look reach.
struct SettingsControls {
  QLabel* title_text = nullptr;
  QLabel* subtitle = nullptr;
  QLabel* more_langs = nullptr;
  QLabel* apply_btn_text = nullptr;
  QLabel* apply_btn_icon = nullptr;
  QWidget* apply_btn_ring = nullptr;
  QPushButton* apply_btn = nullptr;
  QPushButton* close_btn_text = nullptr;
  QLabel* terms_btn_text = nullptr;
  QLabel* privacy_btn_text = nullptr;
};

// The settings dialog, built once: the language card with the picker and Apply, the legal card
// with the terms and the privacy policy, the status line and Close. It is modal and kept: it
// opens and closes without being rebuilt. The dialog takes ownership of the picker and the
// status text.
[[nodiscard]] std::pair<OverlayDialog*, SettingsControls> build_settings_dialog(
    const utils::ColorTable& colors, const TextLookup& get_text, std::string_view lang,
    LanguageDropdown* language_dropdown, QLabel* status_text, std::function<void()> show_terms_fn,
    std::function<void()> show_privacy_fn, std::function<void()> apply_language_fn,
    std::function<void()> close_fn);

// Clears the status line, sets the picker to the saved language ("en" when none) and opens the
// dialog.
void open_settings(OverlayDialog* dialog, QLabel* status_text, LanguageDropdown* language_dropdown,
                   const utils::SettingsStore& app_settings, OverlayHost& overlays);
// Closes the dialog and clears the status line.
void close_settings(OverlayDialog* dialog, QLabel* status_text, OverlayHost& overlays);
// Gives the dialog's own texts the language `lang`.
void rebuild_settings_lang(const SettingsControls& controls, const TextLookup& get_text,
                           std::string_view lang);

// The Apply button while a change runs: the ring turns in place of the check, the caption is
// the chosen language's name and "...", and the button is disabled.
void show_apply_busy(const SettingsControls& controls, std::string_view lang_name);
// The Apply button at rest again, captioned in `lang`.
void show_apply_ready(const SettingsControls& controls, const TextLookup& get_text,
                      std::string_view lang);

}  // namespace views

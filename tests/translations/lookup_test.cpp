/*
 * Checks how get_text() chooses a text: the language's own entry first, then the English one, and
 * at last the key itself. One test compares it with the raw tables for each language and key,
 * while the others pin chosen texts, so both the lookup rule and the wording of some entries are
 * covered.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "translations/text_keys.h"
#include "translations/translations.h"

namespace translations {
namespace {

TEST(GetText, UnknownLanguageCodesReadTheEnglishTable) {
  // Codes must match exactly: case is not folded and "en-US" is not cut down to "en". An unknown
  // code, even the empty one, reads English instead of failing.
  for (std::string_view code : {"EN", "Es", "xx", "", "english", "en-US"}) {
    EXPECT_EQ(get_text("menu_scan", code), "Scan System") << "code \"" << code << "\"";
  }
  EXPECT_EQ(get_text("menu_scan"), "Scan System");
}

// Uses a named string because the returned view points into it and is valid only as long as the
// key lives.
TEST(GetText, KeyNoLanguageHoldsAnswersAViewOfTheCallersKey) {
  const std::string key = "no_such_text_key";
  for (const auto code : kLanguageCodes) {
    const auto text = get_text(key, code);
    EXPECT_EQ(text, key) << code;
    // Compares addresses, since equal characters alone could also come from a copy.
    EXPECT_EQ(text.data(), key.data()) << code;
  }
  EXPECT_EQ(get_text(key, "zz").data(), key.data());
}

TEST(GetText, AnswersTheLanguagesTextElseTheEnglishOneForEveryKey) {
  const TextMap& english = TRANSLATIONS.english();
  for (const auto& [code, texts] : TRANSLATIONS.languages()) {
    for (const auto key : text_keys()) {
      const auto own = texts.find(key);
      // Works out the expected text from the tables without get_text(), so the fallback rule is
      // tested against an independent reading. It counts on English holding each key in
      // text_keys().
      const std::string_view expected = own != texts.end() ? own->second : english.at(key);
      // ASSERT stops at the first mismatch; a broken fallback would otherwise print a failure for
      // nearly every key and language.
      ASSERT_EQ(get_text(key, code), expected) << code << " " << key;
    }
  }
}

TEST(GetText, KeyALanguageLeavesOutShowsItsEnglishText) {
  struct Case {
    std::string_view key, language, text;
  };
  // The first five keys are left out by the language beside them. Giving one of those languages
  // its own text makes its row fail and the row must then change.
  const Case cases[] = {
      {"booster_playing", "de", "Playing: {game}"},
      {"disclaimer_title", "ja", "IMPORTANT WARNING"},
      {"shadow_creating", "fr", "Creating Shadow Profile..."},
      {"maint_disabled_count", "nl", "Disabled {count} apps"},
      {"power_usb_info_title", "ar", "USB Power Management"},
      // Arabic holds this one, as the technical English name.
      {"gpu_tdr_info_title", "ar", "GPU TDR (Timeout Detection & Recovery)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_text(c.key, c.language), c.text) << c.language << " " << c.key;
  }
}

TEST(GetText, EnglishTextsKeepSymbolsBlanksLineFeedsAndPlaceholders) {
  struct Case {
    std::string_view key, text;
  };
  // Among the details pinned are the blank at the end of "Gaming Score: ", real line feeds, and
  // {version} left unfilled for the caller to replace.
  const Case cases[] = {
      {"quick_network_throttling", "Throttling"},
      {"quick_network_throttling_desc", "All users • No limits"},
      {"gaming_score_label", "Gaming Score: "},
      {"disclaimer_warning_icon", "⚠️"},
      {"disclaimer_point1", "✓ The program will automatically create a restore point"},
      {"update_available", "New version {version} available!"},
      {"processes_count", "processes"},
      {"language_label", "Language / Idioma"},
      {"debloat_bloatware_restore_details",
       "• Reinstall 24 Windows applications\n• Take 10-20 minutes to complete\n"
       "• Some apps will install automatically\n"
       "• Others will require confirmation from Microsoft Store"},
      {"shadow_profile_message",
       "Full Optimize contains system-wide settings that affect ALL Windows users.\n"
       "To protect your main account, these optimizations are blocked in Shadow Profile."},
  };
  for (const auto& c : cases) EXPECT_EQ(get_text(c.key, "en"), c.text) << c.key;
}

TEST(GetText, SpanishAnswersItsOwnTexts) {
  EXPECT_EQ(get_text("language_label", "es"), "Idioma / Language");
  EXPECT_EQ(get_text("timer_status_ready", "es"), "Listo");
  const auto playing = get_text("booster_playing", "es");
  // Requires a text different from English that still has {game}, without fixing the Spanish
  // wording.
  EXPECT_NE(playing, get_text("booster_playing", "en"));
  EXPECT_NE(playing.find("{game}"), std::string_view::npos);
}

}  // namespace
}  // namespace translations

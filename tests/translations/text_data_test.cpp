// Checks of the real text files in src/translations/data, as embedded into the program.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "translations/embedded_text_files.h"
#include "translations/text_checks.h"
#include "translations/text_file.h"
#include "translations/text_keys.h"
#include "translations/translations.h"

namespace translations {
namespace {

// Written by hand so that adding or dropping a key fails a test until this number, and where
// needed the tier counts below, are changed on purpose.
constexpr std::size_t kKeyCount = 640;

// Starts each issue on a new line, so the list reads well below a gtest message; an empty list
// gives an empty string.
std::string describe(const std::vector<TextIssue>& issues) {
  std::string text;
  for (const auto& issue : issues) {
    text += "\n  line " + std::to_string(issue.line) + ": " + issue.message;
  }
  return text;
}

// Parses the embedded source anew on each call. A missing language records a failure and returns
// an empty result; ADD_FAILURE is used because the fatal FAIL() cannot stand in a function that
// returns a value.
ParsedTextFile parsed_file(std::string_view language) {
  for (const auto& file : embedded_text_files()) {
    if (file.language == language) return parse_text_file(file.source);
  }
  ADD_FAILURE() << "no embedded text file for " << language;
  return {};
}

// The pointer leads into `file.entries`, so keep the parsed file in a variable: passing a
// temporary would leave the result dangling. Null means the key is not there.
const TextEntry* find_entry(const ParsedTextFile& file, std::string_view key) {
  const auto it = std::find_if(file.entries.begin(), file.entries.end(),
                               [&](const TextEntry& e) { return e.key == key; });
  return it == file.entries.end() ? nullptr : &*it;
}

// A translator fills the file after the English one is written; until then it holds only the
// language's own name of the setting.
bool awaits_translation(std::string_view language, const ParsedTextFile& file) {
  // English and Spanish never count as waiting, so their coverage test cannot be skipped. A second
  // entry in another file ends its waiting state, and from then on the full tier is demanded.
  return language != "en" && language != "es" && file.entries.size() == 1 &&
         file.entries.front().key == "language_label";
}

TEST(TextData, EveryLanguageHasItsEmbeddedFileInTableOrder) {
  const auto files = embedded_text_files();
  // Must be an ASSERT: the loop indexes kLanguageCodes by the number of files.
  ASSERT_EQ(files.size(), kLanguageCodes.size());
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].language, kLanguageCodes[i]);
}

// Counts what language_holds_key() promises, not what the files contain, so a file awaiting its
// translation does not alter the numbers. German, for instance, leaves out 640 - 558 = 82 keys.
TEST(TextData, EachTierCarriesItsNumberOfKeys) {
  struct Case {
    std::vector<std::string_view> languages;
    std::size_t keys;
  };
  const Case cases[] = {
      {{"en", "es"}, kKeyCount},
      {{"de", "fr", "pt", "it"}, 558},
      {{"ru", "zh", "ja", "ko", "sv", "pl", "tr", "nl"}, 542},
      {{"ar"}, 498},
  };
  ASSERT_EQ(text_keys().size(), kKeyCount);
  for (const auto& c : cases) {
    for (const auto language : c.languages) {
      const auto held = std::count_if(text_keys().begin(), text_keys().end(),
                                      [&](auto key) { return language_holds_key(language, key); });
      EXPECT_EQ(static_cast<std::size_t>(held), c.keys) << language;
    }
  }
  EXPECT_FALSE(language_holds_key("ar", "privacy_cortana_info_content"));
  EXPECT_TRUE(language_holds_key("ar", "gpu_tdr_info_title"));
  // An unknown language holds no key, although get_text() would still answer it in English.
  EXPECT_FALSE(language_holds_key("xx", "menu_scan"));
}

TEST(TextData, EnglishPlaceholdersStandInTheirSixteenKeys) {
  std::vector<std::string> with_placeholders;
  for (const auto& entry : parsed_file("en").entries) {
    if (!placeholder_names(entry.text).empty()) with_placeholders.push_back(entry.key);
  }
  // The match is exact in both directions: a new placeholder in an English text fails here until
  // its key is listed, and so does a listed key that loses its last placeholder.
  EXPECT_THAT(
      with_placeholders,
      testing::UnorderedElementsAre(
          "x_optimizations_available", "issue_desc_large_temp_files", "processes_running",
          "found_processes_to_optimize", "restored_processes", "delete_shadow_folder_msg",
          "shadow_auto_optimized", "shadow_launchers_created", "shadow_temp_cleaned",
          "benchmark_score_before", "benchmark_score_after", "benchmark_overall_improvement",
          "benchmark_testing", "update_available", "maint_disabled_count", "booster_playing"));
}

TEST(TextData, ArabicKeepsTheTechnicalNameOfTheGpuTimeoutDialog) {
  const auto file = parsed_file("ar");
  if (awaits_translation("ar", file)) GTEST_SKIP() << "ar.txt awaits its translation";
  const auto* entry = find_entry(file, "gpu_tdr_info_title");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text, "GPU TDR (Timeout Detection & Recovery)");
}

// Runs each test below once per language code. SetUp() parses that language's file afresh, so the
// tests share no state.
class LanguageFile : public testing::TestWithParam<std::string_view> {
 protected:
  void SetUp() override { file_ = parsed_file(GetParam()); }
  ParsedTextFile file_;
};

TEST_P(LanguageFile, ParsesWithoutErrors) {
  EXPECT_TRUE(file_.errors.empty()) << describe(file_.errors);
}

TEST_P(LanguageFile, KeysPlaceholdersAndLinesMatchEnglish) {
  const auto issues = check_texts_against_english(file_, TRANSLATIONS.english());
  EXPECT_TRUE(issues.empty()) << describe(issues);
}

TEST_P(LanguageFile, HoldsExactlyTheKeysOfItsTier) {
  // Only the coverage test needs this skip; the other tests of the suite also accept a file that
  // holds nothing but its label.
  if (awaits_translation(GetParam(), file_)) {
    GTEST_SKIP() << GetParam() << ".txt holds only language_label; it awaits its translation";
  }
  const auto issues = check_key_coverage(GetParam(), file_);
  EXPECT_TRUE(issues.empty()) << describe(issues);
}

TEST_P(LanguageFile, LanguageLabelNamesTheSettingInItsLanguageAndInEnglish) {
  const auto* entry = find_entry(file_, "language_label");
  ASSERT_NE(entry, nullptr);
  const std::string_view label = entry->text;
  if (GetParam() == "en") {
    EXPECT_EQ(label, "Language / Idioma");
  } else if (GetParam() == "es") {
    EXPECT_EQ(label, "Idioma / Language");
  } else {
    EXPECT_TRUE(label.ends_with(" / Language")) << label;
    // Rejects a label that is just the suffix, which ends_with() alone would accept. "Sprache /
    // Language" passes both checks.
    EXPECT_GT(label.size(), std::string_view(" / Language").size()) << label;
  }
}

TEST_P(LanguageFile, TextsThatNameTheProductSayTorvane) {
  for (std::string_view key :
       {"disclaimer_line1", "restart_dialog_step2", "shadow_profile_info_content",
        "game_booster_info_content", "timer_resolution_info_content", "booster_info_content"}) {
    // A missing key is passed over here, because a tier may leave it out; coverage is checked by
    // HoldsExactlyTheKeysOfItsTier.
    if (const auto* entry = find_entry(file_, key)) {
      EXPECT_NE(entry->text.find("Torvane"), std::string::npos) << key;
    }
  }
}

// Uses the language code as the test's suffix, so a failure shows ".../de" rather than an index.
INSTANTIATE_TEST_SUITE_P(AllLanguages, LanguageFile, testing::ValuesIn(kLanguageCodes),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace translations

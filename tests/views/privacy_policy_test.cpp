/*
 * Checks how one language's section is cut out of a privacy policy file that holds several. A
 * section begins at a banner, a rule of 80 equals signs followed by an indented title line, and
 * runs to the next rule or the end of the file. Made-up files cover the choice of language, the
 * fallback to English and the trimming, and the last test applies the same rules to the real
 * policy text.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "views/dialogs.h"

namespace {

// There is no closing rule below the title, so the next line of equals signs belongs to the
// following section.
std::string banner(const std::string& title) {
  return std::string(80, '=') + "\n" + std::string(20, ' ') + "TORVANE - " + title + "\n";
}

// These titles must stay above kFile, which is built from them: objects at namespace scope in one
// source file are initialised in order of definition.
const std::string kEnglish = "PRIVACY POLICY";
const std::string kSpanish = "POL\xC3\x8DTICA DE PRIVACIDAD";
const std::string kPortuguese = "POL\xC3\x8DTICA DE PRIVACIDADE";
const std::string kGerman = "DATENSCHUTZERKL\xC3\x84RUNG";

// Portuguese ahead of Spanish, so a prefix match would give a Spanish reader Portuguese; the
// sections are set apart by differing numbers of blank lines.
const std::string kFile = banner(kEnglish) + "\nen text\n\n\n\n\n" + banner(kPortuguese) +
                          "\npt text\n" + banner(kSpanish) + "\nes text\n\n" + "A " + kGerman +
                          " mention without its banner.\n";

// The expected text starts at the title, without rule or indent, keeps blank lines inside the
// section and drops those at its end.
struct SectionCase {
  std::string lang;
  std::string expected;
};

class PrivacySection : public ::testing::TestWithParam<SectionCase> {};

TEST_P(PrivacySection, TakesTheLanguagesOwnBannerElseEnglish) {
  EXPECT_EQ(views::select_privacy_section(kFile, GetParam().lang), GetParam().expected);
}

// In the Spanish row the blank line before the German mention survives, while the final newline is
// gone. The English section loses all five of its closing newlines.
INSTANTIATE_TEST_SUITE_P(
    Table, PrivacySection,
    ::testing::Values(SectionCase{"en", kEnglish + "\n\nen text"},
                      SectionCase{"es", kSpanish + "\n\nes text\n\nA " + kGerman +
                                            " mention without its banner."},
                      SectionCase{"pt", kPortuguese + "\n\npt text"},
                      SectionCase{"de", kEnglish + "\n\nen text"},  // title present, banner missing
                      SectionCase{"fr", kEnglish + "\n\nen text"},
                      SectionCase{"ru", kEnglish + "\n\nen text"},
                      SectionCase{"ar", kEnglish + "\n\nen text"}));

TEST(PrivacySectionFile, BannerLineMustMatchWhole) {
  const std::string file = banner(kEnglish) + "\nen\n" + std::string(80, '=') + "\n" +
                           std::string(20, ' ') + "TORVANE - " + kSpanish + " (old)\n\nold es\n";
  // The title with " (old)" does not count as Spanish, so English is shown. Its rule still ends
  // the English section, which is why none of the old text follows "en".
  EXPECT_EQ(views::select_privacy_section(file, "es"), kEnglish + "\n\nen");
}

TEST(PrivacySectionFile, ReadsWindowsLineEnds) {
  const std::string file = std::string(80, '=') + "\r\n" + std::string(20, ' ') + "TORVANE - " +
                           kGerman + "\r\n\r\nde text\r\n";
  // The carriage returns must neither keep the banner from matching nor appear in the result.
  EXPECT_EQ(views::select_privacy_section(file, "de"), kGerman + "\n\nde text");
}

TEST(PrivacySectionFile, WithoutAnyBannerThereIsNothingToShow) {
  // The English title alone is not enough: the fallback needs a banner too, and without one there
  // is no value.
  EXPECT_EQ(views::select_privacy_section("PRIVACY POLICY\nno banner\n", "en"), std::nullopt);
}

TEST(ShippedPrivacyPolicy, EveryLanguageWithASectionFindsItsOwn) {
  // Binary mode keeps the line ends as they are stored, so the selection works on the file's
  // actual bytes.
  std::ifstream in(TORVANE_PRIVACY_POLICY_FILE, std::ios::binary);
  ASSERT_TRUE(in) << TORVANE_PRIVACY_POLICY_FILE;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::pair<std::string, std::string> sections[] = {
      {"en", kEnglish},    {"es", kSpanish},
      {"de", kGerman},     {"fr", "POLITIQUE DE CONFIDENTIALIT\xC3\x89"},
      {"pt", kPortuguese}, {"it", "INFORMATIVA SULLA PRIVACY"}};
  for (const auto& [lang, title] : sections) {
    const auto shown = views::select_privacy_section(text, lang);
    ASSERT_TRUE(shown) << lang;
    // The newline after the title matters: the Portuguese title begins with the Spanish one, and
    // without it a Portuguese section would pass as Spanish.
    EXPECT_TRUE(shown->starts_with(title + "\n")) << lang;
    EXPECT_NE(shown->find("SHA-256"), std::string::npos) << lang;
    EXPECT_EQ(shown->find(std::string(80, '=')), std::string::npos) << lang << " runs on";
  }
}

}  // namespace

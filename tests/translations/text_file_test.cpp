/*
 * Tests the text file parser and the two checks that run on its result, using short sources
 * written in the tests. Parsing yields entries and errors, each with a line number. The checks
 * then compare the entries with an English table or with the keys a language must carry. Most
 * expectations look for a line number together with a fragment of the message, so the remaining
 * wording is free to change.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "translations/text_checks.h"
#include "translations/text_file.h"

namespace translations {
namespace {

// Line and fragment must be met by the same issue; the right message on the wrong line does not
// count.
bool mentions(const std::vector<TextIssue>& issues, int line, std::string_view fragment) {
  for (const auto& issue : issues) {
    if (issue.line == line && issue.message.find(fragment) != std::string::npos) return true;
  }
  return false;
}

std::string describe(const std::vector<TextIssue>& issues) {
  std::string text;
  for (const auto& issue : issues) {
    text += "\n  line " + std::to_string(issue.line) + ": " + issue.message;
  }
  return text;
}

TEST(ParseTextFile, ReadsKeysTextsEscapesAndQuotes) {
  // The doubled backslashes are C++ escapes: the parser sees \n as two characters and turns them
  // into a line feed. The source also covers a byte order mark, blanks around key and text, a CRLF
  // ending and a last line without a line feed. One outer pair of quotes is removed, so ""quoted""
  // keeps its inner pair, while quotes around just the last word of a text stay.
  const auto file = parse_text_file(
      "\xEF\xBB\xBF# comment\n"
      "\n"
      "menu_scan = Scan System\n"
      "gaming_score_label = \"Gaming Score: \"\n"
      "  create_exclusive_profile=first\\nsecond  \r\n"
      "shadow_profile_info_content = a user named \"Torvane\"\n"
      "maintenance = back\\\\slash\n"
      "apply = \"\"quoted\"\"");
  EXPECT_TRUE(file.errors.empty()) << describe(file.errors);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"menu_scan", "Scan System"},
      {"gaming_score_label", "Gaming Score: "},
      {"create_exclusive_profile", "first\nsecond"},
      {"shadow_profile_info_content", "a user named \"Torvane\""},
      {"maintenance", "back\\slash"},
      {"apply", "\"quoted\""},
  };
  // Stops here on a wrong count, since the loop below indexes the entries by the expected list.
  ASSERT_EQ(file.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(file.entries[i].key, expected[i].first);
    EXPECT_EQ(file.entries[i].text, expected[i].second) << expected[i].first;
  }
  // Line numbers start at 1 and include the comment and the blank line: comment 1, blank 2,
  // menu_scan 3, gaming_score_label 4, create_exclusive_profile 5.
  EXPECT_EQ(file.entries[2].line, 5);
}

TEST(ParseTextFile, ReportsEachFaultyLineAndLeavesItOut) {
  struct Case {
    std::string_view line, fragment;
  };
  const Case cases[] = {
      {"apply =", "empty text"},
      {"apply = \"\"", "empty text"},
      {"apply Apply", "expected `key = text`"},
      {"Menu Scan = Scan", "malformed key"},
      {"= Scan", "malformed key"},
      {"apply = tab\\there", "unknown escape \\t"},
      {"apply = ends\\", "backslash ends"},
  };
  for (const auto& c : cases) {
    const auto file = parse_text_file("close = Close\n" + std::string(c.line) + "\n");
    EXPECT_TRUE(mentions(file.errors, 2, c.fragment)) << c.line << describe(file.errors);
    EXPECT_EQ(file.entries.size(), 1u) << c.line;
  }
}

TEST(ParseTextFile, RepeatedKeyIsAnErrorAndTheFirstTextStays) {
  const auto file = parse_text_file("apply = First\nclose = Close\napply = Second\n");
  // The error stands on the repeating line, 3, and names the line of the first use, 1.
  EXPECT_TRUE(mentions(file.errors, 3, "`apply` repeats line 1")) << describe(file.errors);
  ASSERT_EQ(file.entries.size(), 2u);
  EXPECT_EQ(file.entries[0].text, "First");
}

class CheckTexts : public testing::Test {
 protected:
  std::vector<TextIssue> check(std::string_view source) {
    // Each call replaces file_. A source must parse without errors, so that a test of the checks
    // does not fail or pass because of a parsing mistake.
    file_ = parse_text_file(source);
    EXPECT_TRUE(file_.errors.empty()) << describe(file_.errors);
    return check_texts_against_english(file_, english_);
  }

  const TextMap english_ = {
      {"menu_scan", "Scan System"},
      {"update_available", "New version {version} available!"},
      {"processes_count", "processes"},
      {"shadow_launchers_created", "{count} launcher shortcuts created: {names}"},
      {"create_exclusive_profile", "first line\nsecond line"},
  };
  ParsedTextFile file_;
};

TEST_F(CheckTexts, AcceptsTextsThatKeepPlaceholdersLinesAndOrder) {
  // Placeholders may change places within a text, as {names} and {count} do here. processes_count
  // is left out without complaint, since missing keys are the business of check_key_coverage().
  const auto issues = check(
      "menu_scan = Analizar sistema\n"
      "update_available = ¡Nueva versión {version} disponible!\n"
      "create_exclusive_profile = primera\\nsegunda\n"
      "shadow_launchers_created = {names}: {count} accesos directos\n");
  EXPECT_TRUE(issues.empty()) << describe(issues);
}

TEST_F(CheckTexts, ReportsUnknownKey) {
  EXPECT_TRUE(
      mentions(check("menu_scan = Scan\nmenu_scna = Scan\n"), 2, "unknown key `menu_scna`"));
}

TEST_F(CheckTexts, ReportsPlaceholderMismatch) {
  struct Case {
    std::string_view line, fragment;
  };
  // {versión} counts as no placeholder at all because of its accented letter, hence "none",
  // whereas {ver} is a valid name that differs from the English one.
  const Case cases[] = {
      {"update_available = Nueva versión {versión} disponible", "has placeholders none"},
      {"update_available = Nueva versión {ver}", "has placeholders {ver}, English has {version}"},
      {"processes_count = {count} procesos", "has placeholders {count}, English has none"},
      {"shadow_launchers_created = {count} accesos", "English has {count}, {names}"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(mentions(check(c.line), 1, c.fragment)) << c.line;
  }
}

TEST_F(CheckTexts, ReportsADifferentNumberOfLines) {
  EXPECT_TRUE(mentions(check("create_exclusive_profile = una sola línea\n"), 1,
                       "has 1 lines, English has 2"));
}

// The issue is placed on the later of the two lines, the one whose key should have come earlier.
TEST_F(CheckTexts, ReportsKeyOutOfOrder) {
  EXPECT_TRUE(mentions(check("update_available = {version}\nmenu_scan = Scan\n"), 2,
                       "`menu_scan` stands after `update_available`"));
}

TEST(CheckKeyCoverage, ReportsMissingKeysAndKeysTheLanguageLeavesOut) {
  const auto file =
      parse_text_file("language_label = Sprache / Language\nbooster_playing = {game}\n");
  const auto issues = check_key_coverage("de", file);
  EXPECT_TRUE(mentions(issues, 2, "`booster_playing` is not carried by language `de`"));
  EXPECT_TRUE(mentions(issues, 0, "missing key `menu_scan`"));
  EXPECT_FALSE(mentions(issues, 0, "missing key `language_label`"));
  // menu_header is absent from the source as well, yet it is not reported, unlike menu_scan: the
  // check asks only for keys that German carries.
  EXPECT_FALSE(mentions(issues, 0, "missing key `menu_header`"));
}

}  // namespace
}  // namespace translations

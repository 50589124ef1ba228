/*
 * Tests how the settings file is loaded, saved and kept when it cannot be read. Loading takes a
 * file and a fake system whose interface language serves as the default, and gives a JSON record;
 * a SettingsStore then holds that record and writes it back on save() or update(). The tests use
 * real files in a temporary folder and compare exact bytes, because loading must leave the file
 * alone and saving has a fixed form.
 */
#include "utils/app_settings_io.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "test_support/file_bytes.h"
#include "test_support/sandbox.h"

namespace {

// A machine that answers only its interface language.
class LanguageOnlySystem final : public platform::SystemInfo {
 public:
  // An absent langid stands for a system that cannot tell its interface language.
  explicit LanguageOnlySystem(std::optional<std::uint16_t> langid) : langid_(langid) {}
  std::optional<platform::VersionNumbers> windows_version() override { return std::nullopt; }
  std::optional<std::string> environment(std::string_view) override { return std::nullopt; }
  std::optional<std::string> known_folder(platform::KnownFolder) override { return std::nullopt; }
  std::optional<std::uint16_t> user_default_ui_language() override { return langid_; }

 private:
  std::optional<std::uint16_t> langid_;
};

using test_support::read_bytes;
using test_support::write_bytes;

struct DetectionCase {
  std::optional<std::uint16_t> langid;
  std::string expected;
};

class LanguageDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(LanguageDetection, MapsThePrimaryLanguageOfTheLangid) {
  LanguageOnlySystem system(GetParam().langid);
  EXPECT_EQ(utils::detect_system_language(system), GetParam().expected);
}

// The primary language is the low 10 bits of the langid; the higher bits name the region and are
// ignored. 0x040C and 0x080C both give 0x0C, French, and 0x7C09 gives 0x09, English. Languages
// without texts and an absent langid fall back to "en".
INSTANTIATE_TEST_SUITE_P(Table, LanguageDetection,
                         ::testing::Values(DetectionCase{0x0409, "en"}, DetectionCase{0x0C0A, "es"},
                                           DetectionCase{0x0407, "de"}, DetectionCase{0x040C, "fr"},
                                           DetectionCase{0x080C, "fr"}, DetectionCase{0x0416, "pt"},
                                           DetectionCase{0x0816, "pt"}, DetectionCase{0x0410, "it"},
                                           DetectionCase{0x0419, "ru"}, DetectionCase{0x0804, "zh"},
                                           DetectionCase{0x0404, "zh"}, DetectionCase{0x0411, "ja"},
                                           DetectionCase{0x0412, "ko"}, DetectionCase{0x041D, "sv"},
                                           DetectionCase{0x0415, "pl"}, DetectionCase{0x041F, "tr"},
                                           DetectionCase{0x0413, "nl"}, DetectionCase{0x0401, "ar"},
                                           DetectionCase{0x0408, "en"},  // Greek has no texts
                                           DetectionCase{0x0000, "en"},  // neutral
                                           DetectionCase{0x7C09,
                                                         "en"},  // high bits beyond the primary id
                                           DetectionCase{std::nullopt, "en"}));

// One row: the file as found (absent: no file), the machine's language, what the load answers,
// and whether the file is kept aside as unreadable.
struct LoadCase {
  // Becomes the test's name, so it may hold only letters, digits and underscores.
  std::string name;
  // Absent means no file at all, whereas an empty string creates a file of zero bytes, which
  // counts as unreadable.
  std::optional<std::string> content;
  std::string expected_json;
  bool kept_as_bad;
  // Kept apart from the JSON because a record may lack a usable language: settings_language() then
  // answers "en" and the record itself is not amended.
  std::string expected_language;
};

class LoadAppSettings : public ::testing::TestWithParam<LoadCase> {
 protected:
  test_support::Sandbox sandbox_;
  // German, so that a detected language ("de") can be told from the plain fallback ("en").
  LanguageOnlySystem german_{0x0407};
};

TEST_P(LoadAppSettings, AnswersTheRecordOrTheDetectedLanguage) {
  const auto& row = GetParam();
  const auto file = sandbox_.path() / "app_settings.json";
  if (row.content) write_bytes(file, *row.content);

  const auto settings = utils::load_app_settings(file, german_);

  // dump() without arguments prints compact JSON, so this also checks that the keys keep the order
  // they had in the file.
  EXPECT_EQ(settings.dump(), row.expected_json);
  EXPECT_EQ(utils::settings_language(settings), row.expected_language);
  const auto bad = sandbox_.path() / "app_settings.json.bad";
  EXPECT_EQ(std::filesystem::exists(bad), row.kept_as_bad);
  if (row.kept_as_bad) {
    // Reads *row.content, so a row with kept_as_bad set must have content.
    EXPECT_EQ(read_bytes(bad), *row.content);
  }
  // Holds for broken files too: the .bad file is a copy, and the original stays in place until a
  // save overwrites it.
  if (row.content) {
    EXPECT_EQ(read_bytes(file), *row.content) << "loading never writes the file";
  }
}

// Detection applies when there is no readable object or when the language is "auto"; a readable
// object with no language, or with one that is not text, stays as it is and reads as "en". The
// "list" row is valid JSON but not an object, so it is treated like a broken file. In the "auto"
// row the detected code takes the place of the old value, between "zz" and "a".
INSTANTIATE_TEST_SUITE_P(
    Table, LoadAppSettings,
    ::testing::Values(
        LoadCase{"missing", std::nullopt, R"({"language":"de"})", false, "de"},
        LoadCase{"broken", R"({"language": "es", "disclaimer_accepted": tr)",
                 R"({"language":"de"})", true, "de"},
        LoadCase{"list", R"(["language", "es"])", R"({"language":"de"})", true, "de"},
        LoadCase{"empty", "", R"({"language":"de"})", true, "de"},
        LoadCase{"no_language", R"({"disclaimer_accepted": true})",
                 R"({"disclaimer_accepted":true})", false, "en"},
        LoadCase{"language_not_text", R"({"language": 7})", R"({"language":7})", false, "en"},
        LoadCase{"auto", R"({"zz": 1, "language": "auto", "a": 2})",
                 R"({"zz":1,"language":"de","a":2})", false, "de"},
        LoadCase{"byte_order_mark", "\xEF\xBB\xBF{\"language\": \"ja\"}", R"({"language":"ja"})",
                 false, "ja"},
        LoadCase{"unknown_keys_in_order",
                 R"({"old_key": [1, 2], "language": "es", "another": {"x": null}})",
                 R"({"old_key":[1,2],"language":"es","another":{"x":null}})", false, "es"}),
    [](const auto& info) { return info.param.name; });

TEST(SaveAppSettings, WritesTheExactFileFormAndKeepsUnknownKeys) {
  test_support::Sandbox sandbox;
  LanguageOnlySystem system(0x0409);
  const auto file = sandbox.path() / "app_settings.json";
  write_bytes(file, R"({"zeta_from_old_version": "Stra\u00dfe", "language": "es"})");

  utils::SettingsStore store(file, utils::load_app_settings(file, system));
  // update() applies the change and saves in one step; its answer tells whether the write worked.
  ASSERT_TRUE(store.update([](utils::AppSettings& s) {
    s["disclaimer_accepted"] = true;
    s["timer_resolution_value"] = 0.5;
    s["language"] = "fr";
  }));

  EXPECT_EQ(read_bytes(file),
            "{\n"
            "  \"zeta_from_old_version\": \"Stra\\u00dfe\",\n"
            "  \"language\": \"fr\",\n"
            "  \"disclaimer_accepted\": true,\n"
            "  \"timer_resolution_value\": 0.5\n"
            "}");
}

TEST(SaveAppSettings, NextSaveAfterABrokenFileKeepsTheOldBytesAside) {
  test_support::Sandbox sandbox;
  LanguageOnlySystem system(0x040C);
  const auto file = sandbox.path() / "app_settings.json";
  const std::string broken = "{\"disclaimer_accepted\": true, \"installation_registered\": tr";
  write_bytes(file, broken);

  utils::SettingsStore store(file, utils::load_app_settings(file, system));
  ASSERT_TRUE(store.save());

  // Nothing is salvaged from the broken text: the new file holds only the detected language, and
  // the old values survive only in the .bad copy.
  EXPECT_EQ(read_bytes(file), "{\n  \"language\": \"fr\"\n}");
  EXPECT_EQ(read_bytes(sandbox.path() / "app_settings.json.bad"), broken);
}

TEST(SaveAppSettings, AutoStaysInTheFileUntilASave) {
  test_support::Sandbox sandbox;
  LanguageOnlySystem system(0x0410);
  const auto file = sandbox.path() / "app_settings.json";
  write_bytes(file, R"({"language": "auto"})");

  utils::SettingsStore store(file, utils::load_app_settings(file, system));
  // "auto" is resolved in memory alone, so the file goes on following the system's language until
  // something saves it; after that the detected code is fixed in the file.
  EXPECT_EQ(store.language(), "it");
  EXPECT_EQ(read_bytes(file), R"({"language": "auto"})");

  ASSERT_TRUE(store.save());
  EXPECT_EQ(read_bytes(file), "{\n  \"language\": \"it\"\n}");
}

TEST(SaveAppSettings, FailedSaveAnswersFalseAndKeepsTheChangeInMemory) {
  test_support::Sandbox sandbox;
  // The parent folder is never created, and saving does not create it, which makes the write fail.
  utils::SettingsStore store(sandbox.path() / "missing_folder" / "app_settings.json",
                             utils::AppSettings::object());
  EXPECT_FALSE(store.update([](utils::AppSettings& s) { s["disclaimer_accepted"] = true; }));
  // A failed write does not roll the change back, so the running program goes on with the new
  // value.
  EXPECT_EQ(store.get_bool("disclaimer_accepted"), true);
}

TEST(SettingsDatetime, HasMicrosecondsOnlyWhenNotZero) {
  using namespace std::chrono;
  const sys_seconds whole{seconds(1'700'000'000)};
  // regex_match() must cover the whole string, so this pattern also rejects any fraction. The
  // patterns fix only the shape and leave the date and time of day open.
  const std::regex plain(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
  const std::regex fraction(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.000042)");
  EXPECT_TRUE(std::regex_match(utils::settings_datetime(whole), plain));
  // The fraction is padded to six digits: 42 microseconds become ".000042".
  EXPECT_TRUE(std::regex_match(utils::settings_datetime(whole + microseconds(42)), fraction));
}

}  // namespace

#include "utils/encoding.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(Encoding, Base64MatchesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    const std::string text = plain;
    EXPECT_EQ(base64_encode({text.begin(), text.end()}), encoded) << plain;
  }
}

TEST(Encoding, Utf16LeCoversBmpAndSurrogatePairs) {
  // "A", "é", "日", and U+1F3AE (a game controller) as a surrogate pair.
  const auto bytes = utf8_to_utf16le("A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x8E\xAE");
  const std::vector<std::uint8_t> expected = {0x41, 0x00, 0xE9, 0x00, 0xE5,
                                              0x65, 0x3C, 0xD8, 0xAE, 0xDF};
  EXPECT_EQ(bytes, expected);
}

TEST(Encoding, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(utf8_to_utf16le("\xFF"), (std::vector<std::uint8_t>{0xFD, 0xFF}));
  EXPECT_EQ(utf8_to_utf16le("\xC3"), (std::vector<std::uint8_t>{0xFD, 0xFF}));
}

TEST(Encoding, Utf8ValidityTellsCodePageBytesFromUtf8) {
  const std::pair<std::string_view, bool> cases[] = {
      {"Ethernet", true},
      {"Conexi\xC3\xB3n", true},           // UTF-8 ó
      {"Conexi\xA2n", false},              // code page 850 ó
      {"\xEF\xBF\xBD", true},              // a real U+FFFD
      {"\xC0\xAF", false},                 // overlong '/'
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xE4\xBB\xA5\xE5\xA4\xAA", true},  // 以太
      {"\x83\x43\x81\x5B", false},         // Shift-JIS
      {"\xE4\xBB", false},                 // cut short
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

}  // namespace
}  // namespace utils

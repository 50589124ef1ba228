#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace translations {

// Text key to text. Keys and texts are views into the table, which lives until the process ends.
using TextMap = std::unordered_map<std::string_view, std::string_view>;

// The languages of the table, in the order the settings offer them.
inline constexpr std::array<std::string_view, 15> kLanguageCodes = {
    "en", "es", "de", "fr", "pt", "it", "ru", "zh", "ja", "ko", "sv", "pl", "tr", "nl", "ar"};

struct LanguageTexts {
  std::string_view code;
  const TextMap& texts;
};

// Read-only view of the text table. The table is built from the embedded text files on first
// use (thread-safe) and never changes afterwards, so any thread may read it without a lock.
class TranslationTable {
 public:
  // The text map of a language code (exact case), or nullptr when the table has no such code.
  const TextMap* find(std::string_view code) const noexcept;
  const TextMap& english() const noexcept;
  // All languages in the order of kLanguageCodes.
  std::span<const LanguageTexts> languages() const noexcept;
};

inline constexpr TranslationTable TRANSLATIONS{};

// The text of `key` in `language`; else its English text; else a view of `key` itself.
// Placeholders such as {count} are answered unfilled. Never fails and never allocates.
std::string_view get_text(std::string_view key, std::string_view language = "en") noexcept;

// `text` with each placeholder "{name}" of `values` replaced by its value; other braces stay.
std::string fill_placeholders(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace translations

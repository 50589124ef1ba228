/*
 * Builds one hash map per language from the embedded text files and answers text lookups from
 * them, falling back to English and then to the key. The first call that reaches table() parses
 * every language in the order of kLanguageCodes; the result then stays unchanged, and
 * TranslationTable is an empty handle that forwards to it. get_text() builds on that handle, while
 * fill_placeholders() works on any text and is called separately, since looked-up texts still
 * contain their braces.
 */
#include "translations/translations.h"

#include <algorithm>
#include <vector>

#include "translations/embedded_text_files.h"
#include "translations/text_file.h"

namespace translations {
namespace {

// Texts of one language. The map's views point into `file`, which is never changed after the map
// is built.
struct LanguageTable {
  ParsedTextFile file;
  TextMap texts;
};

std::string_view embedded_source(std::string_view language) {
  const auto files = embedded_text_files();
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const EmbeddedTextFile& f) { return f.language == language; });
  return it == files.end() ? std::string_view() : it->source;
}

class Table {
 public:
  Table() {
    for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
      LanguageTable& table = tables_[i];
      // A faulty line is left out here; the text data checks report it.
      table.file = parse_text_file(embedded_source(kLanguageCodes[i]));
      table.texts.reserve(table.file.entries.size());
      // Runs once the entries are final: the views point into these strings, so adding, moving or
      // erasing entries afterwards could leave them dangling.
      for (const auto& entry : table.file.entries) table.texts.emplace(entry.key, entry.text);
    }
    languages_.reserve(kLanguageCodes.size());
    for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
      languages_.push_back(LanguageTexts{kLanguageCodes[i], tables_[i].texts});
    }
  }

  // languages_ refers to the maps inside this very object, so a copy would still point at the
  // source's maps.
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const TextMap* find(std::string_view code) const noexcept {
    for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
      if (kLanguageCodes[i] == code) return &tables_[i].texts;
    }
    return nullptr;
  }

  const TextMap& english() const noexcept { return tables_[0].texts; }
  std::span<const LanguageTexts> languages() const noexcept { return languages_; }

 private:
  std::array<LanguageTable, kLanguageCodes.size()> tables_;
  std::vector<LanguageTexts> languages_;
};

static_assert(kLanguageCodes[0] == "en", "the English table comes first");

const Table& table() {
  static const Table instance;
  return instance;
}

}  // namespace

const TextMap* TranslationTable::find(std::string_view code) const noexcept {
  return table().find(code);
}

const TextMap& TranslationTable::english() const noexcept { return table().english(); }

std::span<const LanguageTexts> TranslationTable::languages() const noexcept {
  return table().languages();
}

// A key found nowhere comes back as the caller's own characters, so they have to outlive the
// result.
std::string_view get_text(std::string_view key, std::string_view language) noexcept {
  const TextMap& english = TRANSLATIONS.english();
  const TextMap* texts = TRANSLATIONS.find(language);
  if (texts == nullptr) texts = &english;
  if (const auto it = texts->find(key); it != texts->end()) return it->second;
  if (const auto it = english.find(key); it != english.end()) return it->second;
  return key;
}

// Copies text piece by piece and does not rescan a filled-in value, so braces inside a value stay.
// With count = 3, "{count} of {total}" becomes "3 of {total}"; an opening brace with no closing
// one after it ends the loop, and the rest is copied as it is.
std::string fill_placeholders(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto open = text.find('{');
    const auto close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto* value = std::find_if(values.begin(), values.end(),
                                     [&](const auto& entry) { return entry.first == name; });
    out.append(text.substr(0, open));
    if (value != values.end()) {
      out.append(value->second);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

}  // namespace translations

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "translations/text_file.h"
#include "translations/translations.h"

namespace translations {

// The distinct placeholder names of a text ("{count} of {total}" gives count, total), sorted.
std::vector<std::string> placeholder_names(std::string_view text);

// Checks every entry against the known keys and against its English text: unknown keys, keys out
// of the order of text_keys(), placeholders that differ from English and a different number of
// lines.
std::vector<TextIssue> check_texts_against_english(const ParsedTextFile& file,
                                                   const TextMap& english);

// Checks that `file` holds exactly the keys that `language` carries.
std::vector<TextIssue> check_key_coverage(std::string_view language, const ParsedTextFile& file);

}  // namespace translations

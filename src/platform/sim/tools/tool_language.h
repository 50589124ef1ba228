#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/tools/commands.h"

namespace sim {

// The display languages in which simulated tools print real Windows wording.
enum class ToolLanguage { english, spanish, german, french, chinese, japanese };
inline constexpr std::size_t kToolLanguageCount = 6;

// The session's display language; absent for a language the simulator has no texts for.
[[nodiscard]] std::optional<ToolLanguage> display_language(const Session& session);

// A tool's texts by language: an entry per ToolLanguage, null where the tool has no texts that
// Windows really prints in that language. English is never null.
template <class Texts>
using LanguageTable = std::array<const Texts*, kToolLanguageCount>;

// The texts of the display language, or English when the tool cannot print that language
// truthfully; a fallback is recorded in the machine's state under `tool`, so that a test in
// that language can tell it was not shown the language's wording.
template <class Texts>
[[nodiscard]] const Texts& texts_for(const Session& session, std::string_view tool,
                                     const LanguageTable<Texts>& table);

// Records that `tool` printed English in place of the display language.
void note_language_fallback(const Session& session, std::string_view tool);

// UTF-8 text in the OEM code page of the display language (437 for US English, 850 for the
// Western European languages, 936 for Simplified Chinese, 932 for Japanese, ...), as a console
// tool writes it into a pipe; a character the page lacks becomes its nearest form or '?'.
[[nodiscard]] std::string to_oem(const Session& session, std::string_view utf8);

template <class Texts>
const Texts& texts_for(const Session& session, std::string_view tool,
                       const LanguageTable<Texts>& table) {
  const auto language = display_language(session);
  const Texts* texts = language ? table[static_cast<std::size_t>(*language)] : nullptr;
  if (texts != nullptr) return *texts;
  note_language_fallback(session, tool);
  return *table[0];
}

}  // namespace sim

#include "translations/text_checks.h"

#include <algorithm>
#include <unordered_set>

#include "translations/text_keys.h"

namespace translations {
namespace {

bool is_placeholder_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string join(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += "{" + name + "}";
  }
  return joined.empty() ? "none" : joined;
}

std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::string quoted(std::string_view key) { return "`" + std::string(key) + "`"; }

}  // namespace

std::vector<std::string> placeholder_names(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const auto close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const auto name = text.substr(open + 1, close - open - 1);
    if (!name.empty() && std::all_of(name.begin(), name.end(), is_placeholder_char)) {
      names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<TextIssue> check_texts_against_english(const ParsedTextFile& file,
                                                   const TextMap& english) {
  std::vector<TextIssue> issues;
  std::optional<std::size_t> previous_index;
  std::string_view previous_key;
  for (const auto& entry : file.entries) {
    const auto index = text_key_index(entry.key);
    if (!index) {
      issues.push_back({entry.line, "unknown key " + quoted(entry.key)});
      continue;
    }
    if (previous_index && *index < *previous_index) {
      issues.push_back({entry.line, "key " + quoted(entry.key) + " stands after " +
                                        quoted(previous_key) + " but belongs before it"});
    }
    previous_index = index;
    previous_key = entry.key;

    const auto reference = english.find(entry.key);
    if (reference == english.end()) continue;
    const auto expected = placeholder_names(reference->second);
    const auto actual = placeholder_names(entry.text);
    if (actual != expected) {
      issues.push_back({entry.line, "key " + quoted(entry.key) + " has placeholders " +
                                        join(actual) + ", English has " + join(expected)});
    }
    const auto expected_lines = line_count(reference->second);
    const auto actual_lines = line_count(entry.text);
    if (actual_lines != expected_lines) {
      issues.push_back({entry.line, "key " + quoted(entry.key) + " has " +
                                        std::to_string(actual_lines) + " lines, English has " +
                                        std::to_string(expected_lines)});
    }
  }
  return issues;
}

std::vector<TextIssue> check_key_coverage(std::string_view language, const ParsedTextFile& file) {
  std::vector<TextIssue> issues;
  std::unordered_set<std::string_view> held;
  for (const auto& entry : file.entries) {
    held.insert(entry.key);
    if (text_key_index(entry.key) && !language_holds_key(language, entry.key)) {
      issues.push_back({entry.line, "key " + quoted(entry.key) + " is not carried by language " +
                                        quoted(language) + " and must be left out"});
    }
  }
  for (const auto key : text_keys()) {
    if (language_holds_key(language, key) && !held.contains(key)) {
      issues.push_back({0, "missing key " + quoted(key)});
    }
  }
  return issues;
}

}  // namespace translations

#include "translations/text_file.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace translations {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool is_valid_key(std::string_view key) {
  if (key.empty()) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string_view strip_outer_quotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// Decodes \n and \\; answers nothing and sets `error` for any other backslash sequence.
std::optional<std::string> decode_escapes(std::string_view raw, std::string& error) {
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      text += raw[i];
      continue;
    }
    if (i + 1 == raw.size()) {
      error = "a backslash ends the text (write \\\\ for a backslash)";
      return std::nullopt;
    }
    const char next = raw[++i];
    if (next == 'n') {
      text += '\n';
    } else if (next == '\\') {
      text += '\\';
    } else {
      error = std::string("unknown escape \\") + next + " (only \\n and \\\\ exist)";
      return std::nullopt;
    }
  }
  return text;
}

class Parser {
 public:
  void read_line(std::string_view line, int number) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') return;

    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      report(number, "expected `key = text`");
      return;
    }
    const std::string_view key = trim(line.substr(0, equals));
    if (!is_valid_key(key)) {
      report(number, "malformed key `" + std::string(key) +
                         "` (lower-case letters, digits and underscores only)");
      return;
    }
    std::string error;
    auto text = decode_escapes(strip_outer_quotes(trim(line.substr(equals + 1))), error);
    if (!text) {
      report(number, "key `" + std::string(key) + "`: " + error);
      return;
    }
    if (text->empty()) {
      report(number, "key `" + std::string(key) + "` has an empty text");
      return;
    }
    add(std::string(key), std::move(*text), number);
  }

  ParsedTextFile finish() { return std::move(file_); }

 private:
  void add(std::string key, std::string text, int number) {
    const auto [it, inserted] = first_line_.try_emplace(key, number);
    if (!inserted) {
      report(number, "key `" + key + "` repeats line " + std::to_string(it->second));
      return;
    }
    file_.entries.push_back({std::move(key), std::move(text), number});
  }

  void report(int number, std::string message) {
    file_.errors.push_back({number, std::move(message)});
  }

  ParsedTextFile file_;
  std::unordered_map<std::string, int> first_line_;  // key to the line that defined it
};

}  // namespace

ParsedTextFile parse_text_file(std::string_view source) {
  if (source.starts_with(kUtf8Bom)) source.remove_prefix(kUtf8Bom.size());
  Parser parser;
  int number = 1;
  while (!source.empty()) {
    const auto end = source.find('\n');
    parser.read_line(source.substr(0, end), number++);
    if (end == std::string_view::npos) break;
    source.remove_prefix(end + 1);
  }
  return parser.finish();
}

}  // namespace translations

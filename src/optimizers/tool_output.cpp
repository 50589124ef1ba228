#include "optimizers/tool_output.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include "utils/encoding.h"

namespace optimizers {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

template <class Number>
std::optional<Number> number_of(std::string_view digits, int base) {
  Number value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// One tag of an XML text: its name and whether it opens, closes or does both.
struct Tag {
  std::string_view name;
  bool closing = false;
  bool self_closing = false;
  std::size_t end = 0;  // just past '>'
};

// The next element tag at or after `pos`, skipping declarations, comments and CDATA; absent
// at the end of the text.
std::optional<Tag> next_tag(std::string_view xml, std::size_t pos) {
  for (;;) {
    const std::size_t open = xml.find('<', pos);
    if (open == std::string_view::npos) return std::nullopt;
    if (xml.substr(open, 4) == "<!--") {
      const std::size_t close = xml.find("-->", open + 4);
      if (close == std::string_view::npos) return std::nullopt;
      pos = close + 3;
      continue;
    }
    const std::size_t close = xml.find('>', open);
    if (close == std::string_view::npos) return std::nullopt;
    if (xml[open + 1] == '?' || xml[open + 1] == '!') {
      pos = close + 1;
      continue;
    }
    Tag tag;
    tag.end = close + 1;
    std::size_t start = open + 1;
    tag.closing = xml[start] == '/';
    if (tag.closing) ++start;
    tag.self_closing = xml[close - 1] == '/';
    std::size_t stop = start;
    while (stop < close && !std::isspace(static_cast<unsigned char>(xml[stop])) &&
           xml[stop] != '/') {
      ++stop;
    }
    tag.name = xml.substr(start, stop - start);
    if (const auto colon = tag.name.find(':'); colon != std::string_view::npos) {
      tag.name.remove_prefix(colon + 1);
    }
    return tag;
  }
}

}  // namespace

std::optional<std::uint64_t> parse_ac_index(std::string_view output,
                                            std::string_view setting_guid) {
  static const std::regex kGuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}",
                                std::regex::icase);
  static const std::regex kHexNumber("0x([0-9a-f]+)", std::regex::icase);
  using Iterator = std::string_view::const_iterator;
  std::match_results<Iterator> guid;
  Iterator block = output.cend();
  for (Iterator from = output.cbegin(); std::regex_search(from, output.cend(), guid, kGuid);
       from = guid[0].second) {
    if (iequals(std::string_view(guid[0].first, guid[0].second), setting_guid)) {
      block = guid[0].second;
      break;
    }
  }
  if (block == output.cend()) return std::nullopt;
  const Iterator block_end =
      std::regex_search(block, output.cend(), guid, kGuid) ? guid[0].first : output.cend();
  std::vector<std::string_view> numbers;
  for (std::regex_iterator<Iterator> it(block, block_end, kHexNumber), end; it != end; ++it) {
    numbers.emplace_back((*it)[1].first, (*it)[1].second);
  }
  if (numbers.size() < 2) return std::nullopt;
  return number_of<std::uint64_t>(numbers[numbers.size() - 2], 16);
}

std::optional<std::uint32_t> parse_fsutil_number(std::string_view output, std::string_view name) {
  // Older Windows prints the name in lower case.
  const std::string haystack = utils::ascii_lower(output);
  const std::string needle = utils::ascii_lower(name);
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t found = haystack.find(needle, at);
    if (found == std::string_view::npos) return std::nullopt;
    at = found + name.size();
    std::string_view rest = output.substr(at);
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i >= rest.size() || rest[i] != '=') continue;
    ++i;
    while (i < rest.size() && rest[i] == ' ') ++i;
    std::size_t digits = i;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    return number_of<std::uint32_t>(rest.substr(i, digits - i), 10);
  }
  return std::nullopt;
}

std::optional<bool> task_xml_enabled(std::string_view xml) {
  std::vector<std::string_view> open;  // the element path
  bool task = false;
  std::optional<bool> enabled;
  for (auto tag = next_tag(xml, 0); tag; tag = next_tag(xml, tag->end)) {
    if (tag->closing) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    const bool in_settings = open.size() == 2 && open[0] == "Task" && open[1] == "Settings";
    if (open.empty() && tag->name == "Task") task = true;
    if (in_settings && tag->name == "Enabled" && !tag->self_closing) {
      const std::size_t close = xml.find('<', tag->end);
      if (close == std::string_view::npos) return std::nullopt;
      const auto text = utils::trim(xml.substr(tag->end, close - tag->end));
      enabled = !(text == "false" || text == "0");
    }
    if (!tag->self_closing) open.push_back(tag->name);
  }
  if (!task) return std::nullopt;
  return enabled.value_or(true);
}

std::vector<std::string> utf8_lines(std::string_view output, std::vector<std::string>& skipped) {
  if (output.starts_with("\xEF\xBB\xBF")) output.remove_prefix(3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const auto line = utils::trim(output.substr(start, end - start));
    if (!line.empty()) (utils::is_valid_utf8(line) ? lines : skipped).emplace_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace optimizers

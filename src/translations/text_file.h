#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace translations {

// One `key = text` line of a text file, its escapes decoded and its outer quotes removed.
struct TextEntry {
  std::string key;
  std::string text;
  int line = 0;
};

// A problem found in a text file; line 0 stands for the file as a whole.
struct TextIssue {
  int line = 0;
  std::string message;
};

struct ParsedTextFile {
  std::vector<TextEntry> entries;  // in file order, each key once
  std::vector<TextIssue> errors;
};

// Reads the line format of the files under data/ (described in their header). A faulty line is
// reported and left out; a repeated key is reported and its first text kept.
ParsedTextFile parse_text_file(std::string_view source);

}  // namespace translations

#include "platform/sim/tools/command_line.h"

#include "platform/sim/text.h"

namespace sim {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string quote_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

}  // namespace

std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool in_arg = false;
  bool in_quotes = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!in_quotes && is_blank(c)) {
      if (in_arg) args.push_back(std::move(current));
      current.clear();
      in_arg = false;
      ++i;
      continue;
    }
    in_arg = true;
    if (c == '\\') {
      std::size_t count = 0;
      while (i < text.size() && text[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current.push_back('"');
          ++i;
        }
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (in_quotes && i + 1 < text.size() && text[i + 1] == '"') {
        current.push_back('"');
        i += 2;
      } else {
        in_quotes = !in_quotes;
        ++i;
      }
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (in_arg) args.push_back(std::move(current));
  return args;
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::size_t i = 0;
  std::string program;
  if (!line.empty() && line[0] == '"') {
    const auto close = line.find('"', 1);
    program = std::string(line.substr(1, close == std::string_view::npos ? close : close - 1));
    i = close == std::string_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !is_blank(line[i])) program.push_back(line[i++]);
  std::vector<std::string> args{std::move(program)};
  for (auto& arg : split_arguments(line.substr(i))) args.push_back(std::move(arg));
  return args;
}

std::string join_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) {
    if (!line.empty()) line.push_back(' ');
    line += quote_argument(arg);
  }
  return line;
}

std::string program_key(std::string_view program) {
  std::string name;
  for (const char c : program) {
    if (c != '"') name.push_back(c);
  }
  const auto slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  name = to_lower(name);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

}  // namespace sim

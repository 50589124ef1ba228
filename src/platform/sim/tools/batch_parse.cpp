/*
 * Turns a line of command text into the commands to run, in two phases. Percent expansion comes
 * first, by one of two rule sets: a batch line has arguments and loses undefined variables, a
 * command line has variables alone and keeps undefined ones as typed. The split then reads the
 * expanded text from left to right, tracking quotes and command starts, and hands redirections to
 * a helper that moves the index past them. Because of that order, an operator or a quote inside a
 * variable's value acts as if it had been typed.
 */
#include "platform/sim/tools/batch_parse.h"

#include "platform/sim/state/sandbox_fs.h"
#include "platform/sim/text.h"

namespace sim {
namespace {

// s, a, t and z are accepted so that the digit after them is found, but modified_argument gives
// them no effect.
constexpr std::string_view kModifiers = "fdpnxsatzFDPNXSATZ";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_operator(char c) { return c == '&' || c == '|' || c == '<' || c == '>'; }

std::string unquoted(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

std::string argument(const BatchArguments& batch, int index) {
  const auto i = static_cast<std::size_t>(index);
  return i < batch.args.size() ? batch.args[i] : std::string();
}

std::string full_path_of(const BatchArguments& batch, int index) {
  // args[0] is the name as invoked, perhaps relative, so %0 uses the path already resolved.
  if (index == 0) return batch.full_path;
  const std::string arg = unquoted(argument(batch, index));
  if (arg.empty()) return {};
  const std::string absolute = normalise_windows_path(arg);
  // An empty result is taken to mean that the argument is not absolute, and it is tried again
  // below the batch's folder.
  return absolute.empty() ? normalise_windows_path(batch.cwd + "\\" + arg) : absolute;
}

// %~{modifiers}{digit}: the argument without quotes, or the parts of its full path.
std::string modified_argument(const BatchArguments& batch, std::string_view modifiers, int index) {
  const std::string mods = to_lower(modifiers);
  const bool d = mods.find('d') != std::string::npos;
  const bool p = mods.find('p') != std::string::npos;
  const bool n = mods.find('n') != std::string::npos;
  const bool x = mods.find('x') != std::string::npos;
  if (!d && !p && !n && !x) {
    return mods.find('f') != std::string::npos ? full_path_of(batch, index)
                                               : unquoted(argument(batch, index));
  }
  const std::string full = full_path_of(batch, index);
  if (full.empty()) return {};
  // For C:\dir\a.txt slash is 6, so d and p give C: plus 5 characters, \dir\, with the closing
  // backslash; n gives a and x gives .txt. The parts come out in this order however the modifiers
  // were written.
  const auto slash = full.find_last_of('\\');
  const std::string name = full.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  std::string out;
  if (d) out += full.substr(0, 2);
  if (p) out += full.substr(2, slash - 1);
  if (n) out += name.substr(0, dot);
  if (x && dot != std::string::npos) out += name.substr(dot);
  return out;
}

std::string all_arguments(const BatchArguments& batch) {
  std::string out;
  for (std::size_t i = 1; i < batch.args.size(); ++i) {
    if (i > 1) out.push_back(' ');
    out += batch.args[i];
  }
  return out;
}

// Expands an argument reference at `line[i]` == '%'; answers the characters consumed, or 0.
std::size_t expand_argument(std::string_view line, std::size_t i, const BatchArguments& batch,
                            std::string& out) {
  // A return of 0 leaves out untouched, so the caller can go on to try the text as a variable. For
  // %~dp0 j stops at the digit and 5 characters are consumed.
  if (i + 1 >= line.size()) return 0;
  const char next = line[i + 1];
  if (next == '*') {
    out += all_arguments(batch);
    return 2;
  }
  if (is_digit(next)) {
    out += argument(batch, next - '0');
    return 2;
  }
  if (next != '~') return 0;
  std::size_t j = i + 2;
  while (j < line.size() && kModifiers.find(line[j]) != std::string_view::npos) ++j;
  if (j >= line.size() || !is_digit(line[j])) return 0;
  out += modified_argument(batch, line.substr(i + 2, j - i - 2), line[j] - '0');
  return j + 1 - i;
}

bool starts_rem(std::string_view text) {
  if (!istarts_with(text, "rem")) return false;
  return text.size() == 3 || is_blank(text[3]) || text[3] == '/';
}

// A redirection at `line[i]` ('<' or '>'); answers the index after it.
std::size_t parse_redirect(std::string_view line, std::size_t i, CommandNode& node) {
  Redirect redirect;
  if (line[i] == '<') {
    redirect.stream = 0;
    ++i;
  } else {
    std::string& text = node.text;
    // A digit right before > names the stream if it stands alone: "x 2>f" redirects stream 2 and
    // drops the digit, while in "x2>f" it belongs to the word and stays.
    if (!text.empty() && is_digit(text.back()) &&
        (text.size() == 1 || is_blank(text[text.size() - 2]))) {
      redirect.stream = text.back() - '0';
      text.pop_back();
    }
    ++i;
    if (i < line.size() && line[i] == '>') {
      redirect.append = true;
      ++i;
    }
  }
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i + 1 < line.size() && line[i] == '&' && is_digit(line[i + 1])) {
    redirect.target = line.substr(i, 2);
    node.redirects.push_back(std::move(redirect));
    return i + 2;
  }
  bool quoted = false;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (is_blank(c) || is_operator(c))) {
      break;
    } else if (!quoted && c == '^' && i + 1 < line.size()) {
      redirect.target.push_back(line[++i]);
    } else {
      redirect.target.push_back(c);
    }
    ++i;
  }
  node.redirects.push_back(std::move(redirect));
  return i;
}

}  // namespace

std::string expand_batch_line(std::string_view line, const BatchArguments& batch,
                              const VariableLookup& variables) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '%') {
      out.push_back(line[i++]);
      continue;
    }
    // The doubled sign is tested before anything else, and arguments before variables: %1 is taken
    // as an argument even if another percent sign follows.
    if (i + 1 < line.size() && line[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    if (const std::size_t used = expand_argument(line, i, batch, out); used > 0) {
      i += used;
      continue;
    }
    const auto close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      ++i;  // a lone percent sign vanishes
      continue;
    }
    // An undefined name adds nothing, yet both signs and the name are consumed. The value goes
    // straight to out and is not expanded again.
    if (const auto value = variables(line.substr(i + 1, close - i - 1))) out += *value;
    i = close + 1;
  }
  return out;
}

std::string expand_command_line(std::string_view line, const VariableLookup& variables) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    const auto close = line[i] == '%' ? line.find('%', i + 1) : std::string_view::npos;
    if (close != std::string_view::npos && close > i + 1) {
      if (const auto value = variables(line.substr(i + 1, close - i - 1))) {
        out += *value;
        i = close + 1;
        continue;
      }
    }
    // After an undefined name just the first percent sign is copied, so the second may open
    // another name: with A = 1, %no%A% becomes %no1.
    out.push_back(line[i++]);
  }
  return out;
}

std::vector<CommandNode> split_commands(std::string_view line) {
  std::vector<CommandNode> nodes;
  CommandNode current;
  bool quoted = false;
  bool at_start = true;
  const auto finish = [&](Link link) {
    // Empty commands are dropped, but one that consists of a redirection alone is kept.
    if (!current.text.empty() || !current.redirects.empty()) {
      current.next = link;
      nodes.push_back(std::move(current));
    }
    current = {};
    at_start = true;
  };
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (at_start) {
      if (is_blank(c) || c == '@') {
        ++i;
        continue;
      }
      // Tested at the start of each command: in "a & rem b & c" a is kept and the rest of the line
      // is ignored.
      if (starts_rem(line.substr(i))) break;
      at_start = false;
    }
    if (quoted) {
      current.text.push_back(c);
      quoted = c != '"';
      ++i;
      continue;
    }
    const bool doubled = i + 1 < line.size() && line[i + 1] == c;
    switch (c) {
      case '^':
        if (i + 1 < line.size()) current.text.push_back(line[i + 1]);
        // The escaped character is copied without being looked at, so ^& separates nothing and ^"
        // opens no quote. A caret at the end of the line vanishes; i then passes the size by one,
        // which the loop condition allows.
        i += 2;
        break;
      case '"':
        quoted = true;
        current.text.push_back(c);
        ++i;
        break;
      case '&':
        finish(doubled ? Link::on_success : Link::always);
        i += doubled ? 2 : 1;
        break;
      case '|':
        finish(doubled ? Link::on_failure : Link::pipe);
        i += doubled ? 2 : 1;
        break;
      case '<':
      case '>':
        i = parse_redirect(line, i, current);
        break;
      default:
        current.text.push_back(c);
        ++i;
    }
  }
  // Also reached after rem and with a quote left open, so the last command is not lost.
  finish(Link::none);
  return nodes;
}

}  // namespace sim

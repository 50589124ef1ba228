// cmd.exe: "cmd /c {command line}" and the batch files it runs, parsed as cmd parses them.
#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/batch_parse.h"
#include "platform/sim/tools/command_line.h"
#include "platform/sim/tools/emulators.h"
#include "platform/sim/tools/programs.h"

namespace sim {
namespace {

constexpr std::string_view kHeldText =
    "The process cannot access the file because it is being used by another process.\r\n";
// Can be read back through %ERRORLEVEL%, and being non-zero it makes && skip and || run the next
// command.
constexpr int kNotRecognised = 9009;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A batch file being run: its arguments and whether control has left it.
struct BatchFrame {
  BatchArguments arguments;
  std::string path;
  // Ends this batch alone; Interpreter::exited ends all that are running.
  bool finished = false;
};

// One cmd process: its environment, folder, echo state and what it has printed so far.
struct Interpreter {
  const Session& session;
  // An own copy: set changes it for the rest of this interpreter's life, and the changes go when
  // the interpreter does.
  Environment environment;
  std::string cwd;
  bool echo_on = true;
  // Checked before each command and each batch line, so exit unwinds nested batches too.
  bool exited = false;
  int errorlevel = 0;
  platform::CommandOutput output;
  std::chrono::nanoseconds duration{0};

  [[nodiscard]] std::optional<std::string> variable(std::string_view name) const {
    // These two are computed at the moment of asking and come before the environment, so a
    // variable set under the same name does not hide them.
    if (iequals(name, "ERRORLEVEL")) return std::to_string(errorlevel);
    if (iequals(name, "CD")) return cwd;
    return environment.get(name);
  }
  [[nodiscard]] VariableLookup lookup() const {
    return [this](std::string_view name) { return variable(name); };
  }
  [[nodiscard]] std::string absolute(std::string_view path) const {
    const std::string plain = normalise_windows_path(path);
    return plain.empty() ? normalise_windows_path(cwd + "\\" + std::string(path)) : plain;
  }
};

struct Words {
  std::string first;  // the command word, quotes kept
  std::string rest;   // everything after it, unchanged
};

// Blanks inside quotes do not end the word, so "C:\my tools\a.exe" /x gives the quoted path and
// then /x with its leading blank. That blank stays in rest, and echo relies on it.
Words command_words(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (is_blank(text[i]) || text[i] == ';' || text[i] == ',')) ++i;
  const std::size_t start = i;
  bool quoted = false;
  while (i < text.size() && (quoted || !is_blank(text[i]))) {
    if (text[i] == '"') quoted = !quoted;
    ++i;
  }
  return {std::string(text.substr(start, i - start)), std::string(text.substr(i))};
}

// The arguments of a built-in command: blank-separated, quotes removed.
std::vector<std::string> builtin_arguments(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  bool quoted = false;
  // Tells an empty quoted argument from no argument: "" sets in_word without adding a character,
  // so an empty word is kept. start_command needs this for an empty title.
  bool in_word = false;
  for (const char c : text) {
    if (!quoted && is_blank(c)) {
      if (in_word) words.push_back(std::move(current));
      current.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '"') {
      quoted = !quoted;
    } else {
      current.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(current));
  return words;
}

std::string unquoted(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

void print(platform::CommandOutput& output, std::string_view out, std::string_view err = {}) {
  output.out += out;
  output.err += err;
}

// Declared early because the functions call one another: call leads to run_text, that to
// run_batch, then run_line, and back to run_text.
platform::CommandOutput run_batch(Interpreter& cmd, const std::string& invoked,
                                  const std::vector<std::string>& args);
void run_line(Interpreter& cmd, std::string_view line, BatchFrame* frame);
platform::CommandOutput run_text(Interpreter& cmd, std::string_view text, BatchFrame* frame,
                                 bool called);

platform::CommandOutput echo(Interpreter& cmd, const Words& words, BatchFrame*) {
  platform::CommandOutput out;
  const std::string_view rest = words.rest;
  const std::string_view word = trim(rest);
  // A bare echo reports the state, but echo. has five characters and goes on to print an empty
  // line.
  if (word.empty() && words.first.size() == 4) {
    print(out, cmd.echo_on ? "ECHO is on.\r\n" : "ECHO is off.\r\n");
  } else if (iequals(word, "off") || iequals(word, "on")) {
    cmd.echo_on = iequals(word, "on");
  } else {
    // "echo." and "echo text": the character after the word is a separator, not text.
    const std::string text =
        words.first.size() > 4 ? words.first.substr(5) + words.rest : std::string(rest.substr(1));
    // For echo.hi there the first word is echo.hi, which gives hi, and rest adds the blank and
    // there. For echo hi the one separating blank is cut from rest, which cannot be empty here.
    print(out, text + "\r\n");
  }
  return out;
}

platform::CommandOutput del(Interpreter& cmd, const Words& words, BatchFrame*) {
  platform::CommandOutput out;
  for (const auto& arg : builtin_arguments(words.rest)) {
    if (arg.starts_with('/')) continue;
    const std::string path = cmd.absolute(arg);
    // A failed delete adds its message to the error text and the loop goes on with the next
    // argument; the exit code is not changed by it.
    switch (cmd.session.parts.files.remove(path)) {
      case FileStatus::ok:
        break;
      case FileStatus::not_found:
        print(out, "", fmt::format("Could Not Find {}\r\n", path));
        break;
      case FileStatus::held:
        print(out, "", kHeldText);
        break;
      case FileStatus::failed:
        print(out, "", fmt::format("{} - Access is denied.\r\n", path));
        break;
    }
  }
  return out;
}

platform::CommandOutput exit_command(Interpreter& cmd, const Words& words, BatchFrame* frame) {
  auto args = builtin_arguments(words.rest);
  // With /b just the running batch ends. Used where there is no frame, it ends the interpreter
  // like a plain exit.
  const bool batch_only = !args.empty() && iequals(args.front(), "/b");
  if (batch_only) args.erase(args.begin());
  if (!args.empty()) {
    int code = 0;
    const auto& text = args.front();
    // Without a number, or with one that does not fit an int, the code stays what the last command
    // left.
    if (std::from_chars(text.data(), text.data() + text.size(), code).ec == std::errc()) {
      cmd.errorlevel = code;
    }
  }
  if (batch_only && frame) {
    frame->finished = true;
  } else {
    cmd.exited = true;
  }
  return {cmd.errorlevel, {}, {}};
}

platform::CommandOutput set_command(Interpreter& cmd, const Words& words, BatchFrame*) {
  std::string text(trim(words.rest));
  // The outer quotes frame the whole assignment: set "A=b c" gives A the value b c, without
  // quotes.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return {};
  const std::string name = text.substr(0, equals);
  const std::string value = text.substr(equals + 1);
  if (value.empty()) {
    cmd.environment.erase(name);
  } else {
    cmd.environment.set(name, value);
  }
  return {};
}

platform::CommandOutput cd(Interpreter& cmd, const Words& words, BatchFrame*) {
  auto args = builtin_arguments(words.rest);
  if (!args.empty() && iequals(args.front(), "/d")) args.erase(args.begin());
  if (args.empty()) return {0, cmd.cwd + "\r\n", {}};
  const std::string path = cmd.absolute(args.front());
  // The folder is checked before it is taken, so a failed cd leaves cwd as it was.
  if (!cmd.session.parts.files.is_directory(path)) {
    return {1, {}, "The system cannot find the path specified.\r\n"};
  }
  cmd.cwd = path;
  return {};
}

platform::CommandOutput call(Interpreter& cmd, const Words& words, BatchFrame* frame) {
  // The last argument is true so that a batch named here returns to the current one. The frame is
  // passed on, so exit /b behind call still finds it.
  return run_text(cmd, words.rest, frame, true);
}

platform::CommandOutput nothing(Interpreter&, const Words&, BatchFrame*) { return {}; }

// The simulator keeps text as UTF-8 whatever the page; chcp only reports it.
platform::CommandOutput chcp(Interpreter&, const Words& words, BatchFrame*) {
  const auto args = builtin_arguments(words.rest);
  return {0, fmt::format("Active code page: {}\r\n", args.empty() ? "437" : args.front()), {}};
}

constexpr std::array<std::string_view, 4> kLinkSchemes = {
    "ms-windows-store:", "ms-settings:", "http:", "https:"};

// start: a link of a registered scheme opens in its app; anything else starts as a program.
platform::CommandOutput start_command(Interpreter& cmd, const Words& words, BatchFrame*) {
  // In start "" "C:\a.exe" /x the first quoted word is the title and goes, then leading switches
  // go, and what is left is the program with its arguments.
  auto args = builtin_arguments(words.rest);
  if (!args.empty() && trim(words.rest).starts_with('"')) args.erase(args.begin());  // the title
  while (!args.empty() && args.front().starts_with('/')) args.erase(args.begin());
  if (args.empty()) return {};
  const std::string& target = args.front();
  if (std::ranges::any_of(kLinkSchemes,
                          [&](std::string_view s) { return istarts_with(target, s); })) {
    return {};
  }
  // launch_program is tried just when execute knows no such program. The output and duration from
  // execute are dropped, so the started program neither prints here nor adds to the interpreter's
  // time.
  if (execute(cmd.session, invocation_from_args(args)) ||
      launch_program(cmd.session.parts, args, kExplorerPid, cmd.session.admin)) {
    return {};
  }
  return {1, {}, fmt::format("The system cannot find the file {}.\r\n", target)};
}

using Builtin = platform::CommandOutput (*)(Interpreter&, const Words&, BatchFrame*);

// A new built-in needs a row here and the array size raised. Names are looked up before batch
// files and programs, so a row hides a program of the same name.
constexpr std::array<std::pair<std::string_view, Builtin>, 12> kBuiltins = {{
    {"chcp", chcp},
    {"echo", echo},
    {"del", del},
    {"erase", del},
    {"exit", exit_command},
    {"set", set_command},
    {"cd", cd},
    {"chdir", cd},
    {"call", call},
    {"title", nothing},
    {"cls", nothing},
    {"start", start_command},
}};

Builtin builtin_of(const std::string& word) {
  // command_words splits at blanks alone, so in echo.hi the text is still attached to the word.
  // One of these four characters has to follow; echohi is looked up as a program.
  if (istarts_with(word, "echo") && word.size() > 4 &&
      std::string_view("./(:").find(word[4]) != std::string_view::npos) {
    return echo;
  }
  for (const auto& [name, builtin] : kBuiltins) {
    if (iequals(name, word)) return builtin;
  }
  return nullptr;
}

bool is_batch_name(std::string_view name) {
  return iends_with(name, ".bat") || iends_with(name, ".cmd");
}

platform::CommandOutput not_recognised(std::string_view word) {
  return {kNotRecognised,
          {},
          fmt::format("'{}' is not recognized as an internal or external command,\r\n"
                      "operable program or batch file.\r\n",
                      word)};
}

platform::CommandOutput run_program(Interpreter& cmd, std::string_view text, const Words& words) {
  Invocation invocation;
  invocation.args = split_command_line(trim(text));
  // run_cmd reads its switches and command from tail, so the text after the program's name is
  // passed untouched, quotes included.
  invocation.tail = words.rest;
  invocation.line = std::string(trim(text));
  const auto execution = execute(cmd.session, invocation);
  if (!execution) return not_recognised(unquoted(words.first));
  cmd.duration += execution->duration;
  return execution->output;
}

platform::CommandOutput run_text(Interpreter& cmd, std::string_view text, BatchFrame* frame,
                                 bool called) {
  const Words words = command_words(text);
  // A command made of a redirection alone has no word; returning the old code keeps errorlevel
  // unchanged.
  if (words.first.empty()) return {cmd.errorlevel, {}, {}};
  if (const Builtin builtin = builtin_of(words.first)) {
    cmd.session.parts.log.record(
        {builtin_arguments(trim(text)), std::string(trim(text)), cmd.session.admin});
    return builtin(cmd, words, frame);
  }
  const std::string program = unquoted(words.first);
  if (is_batch_name(program)) {
    auto args = builtin_arguments(words.rest);
    auto output = run_batch(cmd, words.first, args);
    // Without "call" control never comes back to the batch that named another one.
    if (frame && !called) frame->finished = true;
    return output;
  }
  return run_program(cmd, text, words);
}

void apply_redirects(Interpreter& cmd, const CommandNode& node, platform::CommandOutput& out) {
  for (const auto& redirect : node.redirects) {
    if (redirect.stream == 0) continue;
    std::string& stream = redirect.stream == 2 ? out.err : out.out;
    if (redirect.target == "&1" || redirect.target == "&2") {
      std::string& into = redirect.target == "&1" ? out.out : out.err;
      if (&into != &stream) into += std::exchange(stream, {});
      continue;
    }
    // The text leaves the stream before it is written, so a failed write does not put it back on
    // the console; what appears instead is the message in the error text.
    const std::string data = std::exchange(stream, {});
    if (iequals(redirect.target, "nul")) continue;
    const auto status =
        cmd.session.parts.files.write(cmd.absolute(redirect.target), data, redirect.append);
    if (status == FileStatus::held) out.err += kHeldText;
    if (status == FileStatus::not_found || status == FileStatus::failed) {
      out.err += "The system cannot find the path specified.\r\n";
    }
  }
}

void run_line(Interpreter& cmd, std::string_view line, BatchFrame* frame) {
  const auto nodes = split_commands(line);
  Link previous = Link::none;
  for (const auto& node : nodes) {
    if (cmd.exited || (frame && frame->finished)) return;
    const bool skip = (previous == Link::on_success && cmd.errorlevel != 0) ||
                      (previous == Link::on_failure && cmd.errorlevel == 0);
    // Stored before a skip is acted on: in a && b || c with a failing, b is skipped, then its own
    // link || is judged by the code of a, and c runs.
    previous = node.next;
    if (skip) continue;
    // A batch run here hands back all it printed, so the redirections and the pipe of this command
    // apply to the whole batch.
    auto out = run_text(cmd, node.text, frame, false);
    cmd.errorlevel = out.exit_code;
    apply_redirects(cmd, node, out);
    if (node.next == Link::pipe) out.out.clear();  // consumed by the next command
    print(cmd.output, out.out, out.err);
  }
}

std::vector<std::string> batch_lines(std::string_view content) {
  std::string text;
  for (const char c : content) {
    // Dropping \r makes files with \r\n and \n line ends read alike; a final line end gives one
    // more empty line, which run_batch skips.
    if (c != '\r') text.push_back(c);
  }
  return split(text, '\n');
}

platform::CommandOutput run_batch(Interpreter& cmd, const std::string& invoked,
                                  const std::vector<std::string>& args) {
  auto& files = cmd.session.parts.files;
  const std::string path = cmd.absolute(unquoted(invoked));
  const auto content = path.empty() ? std::nullopt : files.read_file(path);
  if (!content) return not_recognised(unquoted(invoked));

  BatchFrame frame;
  frame.path = path;
  frame.arguments.args.push_back(invoked);
  frame.arguments.args.insert(frame.arguments.args.end(), args.begin(), args.end());
  frame.arguments.full_path = path;
  frame.arguments.cwd = cmd.cwd;
  // Marks where this batch's text begins: run_line appends to the shared output, and the part
  // after the marks is taken back at the end.
  const std::size_t out_start = cmd.output.out.size();
  const std::size_t err_start = cmd.output.err.size();

  for (const auto& raw : batch_lines(*content)) {
    if (frame.finished || cmd.exited) break;
    // Expanded line by line right before the run, so a line sees what earlier ones set, while
    // within one line the values stay those from before it ran.
    const std::string line = expand_batch_line(raw, frame.arguments, cmd.lookup());
    const std::string_view text = trim(line);
    // Tested after expansion, so a line whose variables expand to nothing is skipped too, and so
    // is a label.
    if (text.empty() || text.front() == ':') continue;
    // The expanded text is shown, and @echo off hides itself by its first character. echo_on
    // belongs to the interpreter, so a called batch that turns it off leaves it off.
    if (cmd.echo_on && text.front() != '@')
      print(cmd.output, fmt::format("\r\n{}>{}\r\n", cmd.cwd, text));
    run_line(cmd, line, &frame);
    // cmd reads the file again for every line, so one that deleted its own file stops here.
    if (!files.is_file(path)) {
      print(cmd.output, "", "The batch file cannot be found.\r\n");
      break;
    }
  }
  // What the batch printed already sits in the interpreter's output; hand back only the code.
  platform::CommandOutput result{cmd.errorlevel, cmd.output.out.substr(out_start),
                                 cmd.output.err.substr(err_start)};
  // The same text now sits in result, and run_line prints what it is given; without the cut it
  // would appear twice. With 100 characters before and 20 from the batch, result holds the 20 and
  // the output shrinks back to 100.
  cmd.output.out.resize(out_start);
  cmd.output.err.resize(err_start);
  return result;
}

// What follows /c: cmd keeps the outer quotes only around a lone quoted program name.
std::string command_after_switches(std::string_view tail, bool& found) {
  std::size_t i = 0;
  found = false;
  while (true) {
    while (i < tail.size() && is_blank(tail[i])) ++i;
    if (i + 1 >= tail.size() || tail[i] != '/') return {};
    const char option = static_cast<char>(std::tolower(static_cast<unsigned char>(tail[i + 1])));
    if (option == 'c' || option == 'k') {
      found = true;
      // /k is treated like /c, and no blank is needed after the letter: /cdir gives dir, and /d /c
      // dir passes over /d first.
      return std::string(trim(tail.substr(i + 2)));
    }
    while (i < tail.size() && !is_blank(tail[i])) ++i;
  }
}

std::string strip_outer_quotes(const Session& session, std::string command) {
  if (command.empty() || command.front() != '"') return command;
  const auto quotes = std::count(command.begin(), command.end(), '"');
  const auto close = command.find('"', 1);
  const std::string inner = command.substr(1, close == std::string::npos ? close : close - 1);
  // Kept when exactly two quotes enclose a name that has a blank, has no special characters and
  // exists as a file or is known, such as "C:\my tools\a.exe" alone. Adding an argument in quotes
  // makes four, and then the first and last quote go.
  const bool keep = quotes == 2 && close == command.size() - 1 &&
                    inner.find_first_of("&<>()@^|") == std::string::npos &&
                    inner.find_first_of(" \t") != std::string::npos &&
                    (session.parts.files.is_file(inner) || is_known_program(inner));
  if (keep) return command;
  // The last quote goes first, since erasing the first would shift its position. last is 0 when
  // the command has a single quote, which the next erase then removes.
  const auto last = command.find_last_of('"');
  if (last > 0) command.erase(last, 1);
  command.erase(0, 1);
  return command;
}

}  // namespace

Execution run_cmd(const Session& session, const Invocation& invocation) {
  Interpreter cmd{session, session.parts.environment(),
                  session.admin ? R"(C:\Windows\system32)" : R"(C:\Users\gamer)"};
  bool has_command = false;
  const std::string command = command_after_switches(invocation.tail, has_command);
  if (!has_command) return {};  // an interactive interpreter with no input ends at once
  // The line is expanded once, before any part runs, so set A=1 & echo %A% shows A as it was at
  // the start, or %A% itself if it was not defined.
  const std::string line = expand_command_line(strip_outer_quotes(session, command), cmd.lookup());
  run_line(cmd, line, nullptr);
  return {{cmd.errorlevel, std::move(cmd.output.out), std::move(cmd.output.err)}, cmd.duration};
}

}  // namespace sim

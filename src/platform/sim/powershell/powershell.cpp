// powershell.exe: its command-line options and the scripts the simulator knows.
#include <algorithm>
#include <array>
#include <map>
#include <regex>

#include <fmt/format.h>

#include "platform/sim/powershell/powershell_cmdlets.h"
#include "platform/sim/powershell/powershell_timer.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/app_tools.h"
#include "platform/sim/tools/emulators.h"
#include "platform/sim/tools/network_tools.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

struct Option {
  std::string_view name;
  std::array<std::string_view, 3> aliases;
  bool takes_value;
};

constexpr std::array<Option, 9> kOptions = {{
    {"noprofile", {"nop"}, false},
    {"noninteractive", {"noni"}, false},
    {"nologo", {}, false},
    {"executionpolicy", {"ep", "ex", "exec"}, true},
    {"windowstyle", {"w", "win"}, true},
    {"inputformat", {"if"}, true},
    {"outputformat", {"of"}, true},
    {"command", {"c"}, false},
    {"encodedcommand", {"e", "ec", "enc"}, true},
}};

const Option* option_of(std::string_view arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return nullptr;
  const std::string name = to_lower(arg.substr(1));
  for (const auto& option : kOptions) {
    if (option.name == name ||
        std::find(option.aliases.begin(), option.aliases.end(), name) != option.aliases.end()) {
      return &option;
    }
  }
  return nullptr;
}

std::string joined(const std::vector<std::string>& args, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < args.size(); ++i) {
    if (i > from) out.push_back(' ');
    out += args[i];
  }
  return out;
}

struct ScriptArgument {
  std::optional<std::string> script;  // absent: no command given
  bool badly_encoded = false;
};

ScriptArgument script_of(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const Option* option = option_of(args[i]);
    if (!option) return {joined(args, i)};
    if (option->name == "command") return {joined(args, i + 1)};
    if (option->name == "encodedcommand") {
      if (i + 1 >= args.size()) return {std::nullopt, true};
      const auto bytes = base64_decode(args[i + 1]);
      if (!bytes) return {std::nullopt, true};
      return {utf16le_to_utf8(*bytes)};
    }
    if (option->takes_value) ++i;
  }
  return {};
}

// Top-level statements: split at ";" outside quotes and script blocks, blanks trimmed, empty
// ones dropped.
std::vector<std::string> statements_of(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  char quote = 0;
  const auto flush = [&] {
    const auto text = trim(current);
    if (!text.empty()) statements.emplace_back(text);
    current.clear();
  };
  int depth = 0;  // braces of a script block
  for (const char c : script) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (c == ';' && depth == 0) {
      flush();
      continue;
    }
    current.push_back(c);
  }
  flush();
  return statements;
}

// `if ($name) { exit N }`, optionally writing the variable as an error first.
const std::regex kExitIfSet(
    R"(if \(\$(\w+)\) \{ (Write-Error \(\$\1 -join ' '\); )?exit (\d+) \})");

// Runs the script when every statement is one the simulator knows; absent otherwise.
std::optional<Execution> run_known_statements(const Session& session, const std::string& script) {
  const auto statements = statements_of(script);
  if (statements.empty()) return std::nullopt;
  std::vector<std::pair<const Cmdlet*, std::smatch>> matched;
  for (const auto& statement : statements) {
    const Cmdlet* found = nullptr;
    std::smatch match;
    if (std::regex_match(statement, match, kExitIfSet)) {
      matched.emplace_back(nullptr, std::move(match));
      continue;
    }
    for (const auto& cmdlet : known_cmdlets()) {
      if (std::regex_match(statement, match, cmdlet.pattern)) {
        found = &cmdlet;
        break;
      }
    }
    if (!found) return std::nullopt;
    matched.emplace_back(found, std::move(match));
  }
  Execution execution;
  bool last_ok = true;
  std::map<std::string, std::string> warnings;  // -WarningVariable name to the warning text
  for (const auto& [cmdlet, match] : matched) {
    if (cmdlet == nullptr) {
      const auto warning = warnings.find(match[1].str());
      if (warning == warnings.end()) continue;
      if (match[2].matched) execution.output.err += warning->second + "\r\n";
      execution.output.exit_code = std::stoi(match[3].str());
      return execution;
    }
    CmdletResult result = cmdlet->run(session, match);
    if (!result.warning.empty()) {
      if (!result.warning_variable.empty()) {
        warnings[result.warning_variable] = result.warning;
      }
      execution.output.out += "WARNING: " + result.warning + "\r\n";
    }
    execution.duration += result.duration;
    execution.output.out += result.out;
    last_ok = result.error.empty();
    if (last_ok) continue;
    const bool stop = result.action == ErrorAction::stop;
    if (result.action != ErrorAction::silently_continue) {
      execution.output.err += fmt::format("{} : {}\r\n", cmdlet->name, result.error);
    }
    if (stop) break;
  }
  execution.output.exit_code = last_ok ? 0 : 1;
  return execution;
}

// The first line of a script that wants its piped output in UTF-8, as the program writes it.
constexpr std::string_view kUtf8Output =
    "[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)\n";

Execution run_script(const Session& session, const std::string& script) {
  if (auto known = run_known_statements(session, script)) return *known;
  if (auto network = run_network_script(session, script)) return *network;
  if (auto packages = run_package_script(session, script)) return *packages;
  if (auto timer = run_timer_script(session, script)) return *timer;
  if (const auto handler = session.parts.scripts.find(script)) {
    return {(*handler)(script, session.admin), {}};
  }
  return finished(1, "", "unrecognised script");
}

}  // namespace

// Windows PowerShell 5.1 writes piped output in the OEM code page unless the script switches the
// console's output encoding to UTF-8 first.
Execution run_powershell(const Session& session, const Invocation& invocation) {
  const ScriptArgument argument = script_of(invocation.args);
  if (argument.badly_encoded) {
    return finished(1, "",
                    "Cannot process the command because the value specified with "
                    "-EncodedCommand is not properly encoded. The value must be Base64 "
                    "encoded.\r\n");
  }
  if (!argument.script) return {};  // an interactive session with no input ends at once
  std::string_view script = *argument.script;
  const bool utf8 = script.starts_with(kUtf8Output);
  if (utf8) script.remove_prefix(kUtf8Output.size());
  Execution execution = run_script(session, std::string(script));
  if (!utf8) {
    execution.output.out = to_oem(session, execution.output.out);
    execution.output.err = to_oem(session, execution.output.err);
  }
  return execution;
}

}  // namespace sim

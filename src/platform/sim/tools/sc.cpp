// sc.exe: service queries and changes against the services' registry keys.
#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegStatus;
using platform::RegValue;

// Windows error numbers that serve twice: as the result code and inside the printed text.
// kInvalidCommandLine goes out through usage() alone, so it has no row in kErrorTexts.
constexpr int kAccessDenied = 5;
constexpr int kInvalidParameter = 87;
constexpr int kAlreadyRunning = 1056;
constexpr int kServiceDisabled = 1058;
constexpr int kNoSuchService = 1060;
constexpr int kNotStarted = 1062;
constexpr int kInvalidCommandLine = 1639;

struct ErrorText {
  int code;
  std::string_view text;
};

// A code without a row is still printed, but with an empty message, so a new code passed to
// failed() needs a row here.
constexpr std::array<ErrorText, 6> kErrorTexts = {{
    {kAccessDenied, "Access is denied."},
    {kInvalidParameter, "The parameter is incorrect."},
    {kAlreadyRunning, "An instance of the service is already running."},
    {kServiceDisabled,
     "The service cannot be started, either because it is disabled or because it has no "
     "enabled devices associated with it."},
    {kNoSuchService, "The specified service does not exist as an installed service."},
    {kNotStarted, "The service has not been started."},
}};

// The same number becomes the result code and part of the text: failed("OpenService", 5) returns 5
// and prints "[SC] OpenService FAILED 5:", a blank line and "Access is denied.".
Execution failed(std::string_view api, int code) {
  std::string_view text;
  for (const auto& row : kErrorTexts) {
    if (row.code == code) text = row.text;
  }
  return finished(code, fmt::format("[SC] {} FAILED {}:\r\n\r\n{}\r\n\r\n", api, code, text));
}

// run_sc passes the word the user typed, known or not, or an empty string when there was none;
// config and failure pass their own names.
Execution usage(std::string_view command) {
  return finished(kInvalidCommandLine,
                  fmt::format("DESCRIPTION:\r\n        Unrecognised or incomplete options for "
                              "\"{}\".\r\nUSAGE:\r\n        sc <server> {} [service name] "
                              "<option1> <option2>...\r\n",
                              command, command));
}

struct StartType {
  std::string_view word;
  std::uint32_t start;
  std::optional<std::uint32_t> delayed;  // DelayedAutostart written with it
};

// "auto" and "delayed-auto" share start value 2 and differ only in DelayedAutostart, so both must
// write it: with nullopt for "auto", a service switched back from delayed-auto would keep its 1.
// The other rows leave that value alone.
constexpr std::array<StartType, 6> kStartTypes = {{
    {"boot", 0, std::nullopt},
    {"system", 1, std::nullopt},
    {"auto", 2, 0},
    {"demand", 3, std::nullopt},
    {"disabled", 4, std::nullopt},
    {"delayed-auto", 2, 1},
}};

struct ActionType {
  std::string_view word;
  std::uint32_t type;
};

// The empty word and "none" both give type 0, so an action left blank counts as no action.
constexpr std::array<ActionType, 5> kActionTypes = {
    {{"", 0}, {"none", 0}, {"restart", 1}, {"reboot", 2}, {"run", 3}}};

struct Service {
  std::string name;  // as the registry spells it
  std::string key;
  // Stands when the key has no readable Type value.
  std::uint32_t type = 0x10;
  // A snapshot taken by find_service; stop and start change the session's service state, not this
  // copy.
  bool running = false;
};

// Accepts plain decimal digits that fill the whole text: "60" gives 60, while "", "60s", "-1" and
// "4294967296" (one past the 32-bit range) give nullopt.
std::optional<std::uint32_t> parse_number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Walks the subkeys instead of opening the name directly, so that case doesn't matter and the
// result carries the registry's own spelling, which the status block prints and set_running
// receives.
std::optional<Service> find_service(const Session& session, std::string_view name) {
  auto& store = session.parts.store;
  const auto keys = store.subkeys(Hive::local_machine, kServicesKey);
  for (const auto& key_name : keys.value) {
    if (!iequals(key_name, name)) continue;
    Service service{key_name, service_key(key_name)};
    const auto type = store.read(Hive::local_machine, service.key, "Type");
    if (const auto value = type.value.as<std::uint32_t>()) service.type = *value;
    service.running = session.parts.services.running(key_name);
    return service;
  }
  return std::nullopt;
}

// Matches the whole value, not single bits, and prints it in hex without a prefix: 0x10 gives "10
// WIN32_OWN_PROCESS", while an unlisted 0x50 gives "50  WIN32".
std::string type_text(std::uint32_t type) {
  static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 6> kNames = {{
      {0x1, "KERNEL_DRIVER"},
      {0x2, "FILE_SYSTEM_DRIVER"},
      {0x10, "WIN32_OWN_PROCESS"},
      {0x20, "WIN32_SHARE_PROCESS"},
      {0x110, "WIN32_OWN_PROCESS (interactive)"},
      {0x120, "WIN32_SHARE_PROCESS (interactive)"},
  }};
  std::string_view name = "WIN32";
  for (const auto& [code, text] : kNames) {
    if (code == type) name = text;
  }
  return fmt::format("{:x}  {}", type, name);
}

// The status block sc prints for query, stop and start.
std::string status_text(const Service& service, int state, std::string_view state_name,
                        std::optional<std::uint32_t> pid) {
  // State 1 is STOPPED; the callers' other states, 2 to 4, are all shown as accepting a stop.
  const bool accepts_stop = state != 1;
  std::string text = fmt::format(
      "\r\nSERVICE_NAME: {} \r\n"
      "        TYPE               : {}  \r\n"
      "        STATE              : {}  {} \r\n"
      "                                ({})\r\n"
      "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
      "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
      "        CHECKPOINT         : 0x0\r\n"
      "        WAIT_HINT          : {}\r\n",
      service.name, type_text(service.type), state, state_name,
      accepts_stop ? "STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN"
                   : "NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN",
      pid ? "0x7d0" : "0x0");
  // A pid adds these two lines and also turns the wait hint above from 0x0 into 0x7d0. Only start
  // passes one.
  if (pid)
    text +=
        fmt::format("        PID                : {}\r\n        FLAGS              : \r\n", *pid);
  return text;
}

// "name= value" pairs after the service name; absent when one is malformed.
std::optional<std::map<std::string, std::string>> parse_options(
    const std::vector<std::string>& args) {
  // Keys are lower case and keep their '='. A repeated option overwrites the earlier one: "start=
  // auto START= demand" leaves only demand.
  std::map<std::string, std::string> options;
  // args holds the program, the command and the service name first, so the pairs begin at index 3.
  for (std::size_t i = 3; i < args.size(); i += 2) {
    // The value must be an argument of its own: "start=auto" in one word fails because it doesn't
    // end in '=', and a final "start=" fails for lack of a value. No options at all is not an
    // error here but an empty map, which callers check for themselves.
    if (!args[i].ends_with('=') || i + 1 >= args.size()) return std::nullopt;
    options[to_lower(args[i])] = args[i + 1];
  }
  return options;
}

Execution query(const Session&, const Service& service, const std::vector<std::string>&) {
  return service.running ? finished(0, status_text(service, 4, "RUNNING", std::nullopt))
                         : finished(0, status_text(service, 1, "STOPPED", std::nullopt));
}

// The block says STOP_PENDING although the session already records the service as stopped; the
// next query shows STOPPED.
Execution stop(const Session& session, const Service& service, const std::vector<std::string>&) {
  if (!service.running) return failed("ControlService", kNotStarted);
  session.parts.services.set_running(service.name, false);
  return finished(0, status_text(service, 3, "STOP_PENDING", std::nullopt));
}

// The disabled check comes before the running check, so a disabled service that is still running
// reports 1058, not 1056.
Execution start(const Session& session, const Service& service, const std::vector<std::string>&) {
  const auto start_value = session.parts.store.read(Hive::local_machine, service.key, "Start");
  // An empty optional never equals 4, so a missing Start value does not block the start.
  if (start_value.value.as<std::uint32_t>() == 4u) return failed("StartService", kServiceDisabled);
  if (service.running) return failed("StartService", kAlreadyRunning);
  session.parts.services.set_running(service.name, true);
  // The pid is made for this one output; a later query shows RUNNING without a PID.
  return finished(0, status_text(service, 2, "START_PENDING", session.parts.new_pid()));
}

// Works in two passes: all options are checked and turned into writes first, so an unknown option
// or start word returns usage before the registry is touched. "start= delayed-auto" queues Start =
// 2 and DelayedAutostart = 1.
Execution config(const Session& session, const Service& service,
                 const std::vector<std::string>& args) {
  const auto options = parse_options(args);
  if (!options || options->empty()) return usage("config");
  std::vector<std::pair<std::string, RegValue>> writes;
  for (const auto& [option, value] : *options) {
    if (option == "start=") {
      const auto* row = std::find_if(kStartTypes.begin(), kStartTypes.end(),
                                     [&](const StartType& t) { return iequals(t.word, value); });
      if (row == kStartTypes.end()) return usage("config");
      writes.emplace_back("Start", RegValue::dword(row->start));
      if (row->delayed) writes.emplace_back("DelayedAutostart", RegValue::dword(*row->delayed));
    } else if (option == "displayname=") {
      writes.emplace_back("DisplayName", RegValue::sz(value));
    } else {
      return usage("config");
    }
  }
  auto registry = registry_for(session);
  for (const auto& [name, value] : writes) {
    // Any status other than ok ends the loop and is reported as access denied, whatever its cause.
    if (registry.write_existing(Hive::local_machine, service.key, name, value) != RegStatus::ok) {
      return failed("ChangeServiceConfig", kAccessDenied);
    }
  }
  return finished(0, "[SC] ChangeServiceConfig SUCCESS\r\n");
}

// "type/delay/type/delay..." with each part possibly still quoted ("" for none).
std::optional<std::vector<FailureAction>> parse_actions(std::string_view text) {
  // Quotes are dropped wherever they stand, before splitting, so they can't end up in a word or a
  // delay.
  std::string plain;
  for (const char c : text) {
    if (c != '"') plain.push_back(c);
  }
  const auto parts = split(plain, '/');
  // An even count guarantees that parts[i + 1] below exists. "restart/60000/run/1000" splits into
  // four parts and gives {1, 60000} and {3, 1000}.
  if (parts.size() % 2 != 0) return std::nullopt;
  std::vector<FailureAction> actions;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const auto* row = std::find_if(kActionTypes.begin(), kActionTypes.end(),
                                   [&](const ActionType& t) { return iequals(t.word, parts[i]); });
    const auto delay = parse_number(parts[i + 1]);
    if (row == kActionTypes.end() || !delay) return std::nullopt;
    actions.push_back({row->type, *delay});
  }
  return actions;
}

// Missing or extra options give the usage text, while options that are present but have bad values
// give error 87. Both are settled before anything is written.
Execution failure(const Session& session, const Service& service,
                  const std::vector<std::string>& args) {
  const auto options = parse_options(args);
  // Size two together with both names rules out any third option.
  if (!options || options->size() != 2 || !options->contains("reset=") ||
      !options->contains("actions=")) {
    return usage("failure");
  }
  const std::string& reset_text = options->at("reset=");
  // "infinite" becomes the largest 32-bit value; anything else has to be a decimal number that
  // parse_number accepts.
  const auto reset = iequals(reset_text, "infinite") ? std::optional<std::uint32_t>(0xFFFFFFFF)
                                                     : parse_number(reset_text);
  const auto actions = parse_actions(options->at("actions="));
  if (!reset || !actions) return failed("ChangeServiceConfig2", kInvalidParameter);
  auto registry = registry_for(session);
  const auto status =
      registry.write_existing(Hive::local_machine, service.key, "FailureActions",
                              RegValue::binary(failure_actions_value(*reset, *actions)));
  if (status != RegStatus::ok) return failed("ChangeServiceConfig2", kAccessDenied);
  return finished(0, "[SC] ChangeServiceConfig2 SUCCESS\r\n");
}

using Operation = Execution (*)(const Session&, const Service&, const std::vector<std::string>&);

struct Command {
  std::string_view name;
  std::string_view open_api;  // the call whose failure sc reports for a missing or refused service
  // Enforced in run_sc before the handler runs; the handlers don't check the session's rights
  // themselves.
  bool needs_admin;
  Operation run;
};

// Every handler has the Operation signature, even where it ignores an argument, so that a new
// command needs only a function and a row here.
constexpr std::array<Command, 5> kCommands = {{
    {"query", "EnumQueryServicesStatus:OpenService", false, query},
    {"stop", "OpenService", true, stop},
    {"start", "OpenService", true, start},
    {"config", "OpenService", true, config},
    {"failure", "OpenService", true, failure},
}};

}  // namespace

// Checks syntax, then existence, then rights. A standard user who stops an unknown service
// therefore gets 1060, not 5.
Execution run_sc(const Session& session, const Invocation& invocation) {
  const auto& args = invocation.args;
  if (args.size() < 2) return usage("");
  const auto* command = std::find_if(kCommands.begin(), kCommands.end(),
                                     [&](const Command& c) { return iequals(c.name, args[1]); });
  // The size is tested here as well because args[2] is read right after.
  if (command == kCommands.end() || args.size() < 3) return usage(args[1]);
  const auto service = find_service(session, args[2]);
  if (!service) return failed(command->open_api, kNoSuchService);
  if (command->needs_admin && !session.admin) return failed(command->open_api, kAccessDenied);
  return command->run(session, *service, args);
}

}  // namespace sim

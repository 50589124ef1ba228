// schtasks.exe /Create /TN {name} /XML {file} [/F] and /Run /TN {name}: tasks defined by a Task
// Scheduler XML file, and starting a task's action on demand. The texts of these verbs are
// English in every display language.
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/state/scheduled_tasks.h"
#include "platform/sim/state/task_xml.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/command_line.h"
#include "platform/sim/tools/programs.h"
#include "platform/sim/tools/schtasks.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

// This text and kAttempted are format strings that take the task name; the others are printed as
// they stand by error().
constexpr std::string_view kCreated =
    "SUCCESS: The scheduled task \"{}\" has successfully been created.";
constexpr std::string_view kAttempted = "SUCCESS: Attempted to run the scheduled task \"{}\".";
constexpr std::string_view kMalformed = "ERROR: The task XML is malformed.";
constexpr std::string_view kMissingNode =
    "ERROR: The task XML is missing a required element or attribute.";
constexpr std::string_view kExists = "ERROR: Cannot create a file when that file already exists.";
constexpr std::string_view kDisabled = "ERROR: The task is disabled.";

struct Call {
  std::string verb;
  std::optional<std::string> task_name;
  // Required for create and refused for run.
  std::optional<std::string> xml_file;
  bool force = false;
};

// A second verb fails the empty() test in the first branch, matches no other and is rejected; so
// is a /tn or /xml without a value.
std::optional<Call> parse(const std::vector<std::string>& args) {
  Call call;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string word = to_lower(args[i]);
    const bool has_value = i + 1 < args.size();
    if ((word == "/create" || word == "/run") && call.verb.empty()) {
      call.verb = word.substr(1);
    } else if (word == "/tn" && has_value) {
      call.task_name = args[++i];
    } else if (word == "/xml" && has_value) {
      call.xml_file = args[++i];
    } else if (word == "/f") {
      call.force = true;
    } else if (word != "/i") {
      // /i is the one switch that is accepted and ignored.
      return std::nullopt;
    }
  }
  // The comparison rejects both mismatches at once: /create without /xml and /run with it. It also
  // guarantees the values that run and create dereference.
  if (!call.task_name || (call.verb == "create") != call.xml_file.has_value()) return std::nullopt;
  return call;
}

// Must spell paths exactly as the function of this name in schtasks.cpp does, or tasks created
// here would not be found by query, change and delete.
std::string rooted(std::string_view name) {
  std::string path = name.starts_with('\\') ? std::string(name) : "\\" + std::string(name);
  while (path.size() > 1 && path.ends_with('\\')) path.pop_back();
  return path;
}

// Needs no to_oem, since the English constants passed to it are plain ASCII.
Execution error(std::string_view text) { return finished(1, "", std::string(text) + "\r\n"); }

class Definitions {
 public:
  explicit Definitions(const Session& session) : session_(session), parts_(session.parts) {}

  Execution run(const Call& call) {
    const std::string path = rooted(*call.task_name);
    if (call.verb == "create") return create(call, path);
    // The name as typed is for the message, the rooted path for the lookups.
    return start(*call.task_name, path);
  }

 private:
  [[nodiscard]] bool exists(std::string_view path) const {
    return parts_.store.read(platform::Hive::local_machine, task_key(path), "Id").ok();
  }

  // A standard user may define tasks that run as themselves at their own logon, outside the
  // system's folders.
  [[nodiscard]] bool may_define(std::string_view path, const TaskDefinition& definition) const {
    if (session_.admin) return true;
    if (istarts_with(path, "\\Microsoft\\") || definition.any_user_logon) return false;
    // A definition that names no user is allowed.
    if (!definition.user_id) return true;
    const std::string user = parts_.environment().get("USERNAME").value_or("");
    const std::string domain = parts_.environment().get("COMPUTERNAME").value_or("");
    // The user may be given alone or qualified by the computer's name: for USERNAME "ana" on
    // "PC1", both "ana" and "pc1\ANA" match.
    return iequals(*definition.user_id, user) || iequals(*definition.user_id, domain + "\\" + user);
  }

  // Nothing is stored until every check has passed. The rights check needs the parsed definition,
  // so file and XML errors are reported before access denied, and a duplicate name last.
  Execution create(const Call& call, const std::string& path) {
    const auto bytes = parts_.files.read_file(normalise_windows_path(*call.xml_file));
    if (!bytes) return finished(1, "", schtasks_error(session_, SchtasksError::not_found));
    const std::string xml = decode_task_file(*bytes);
    // The result is used only as a test, to tell text that isn't XML from XML that lacks required
    // parts, which read_task_definition reports below.
    if (!parse_xml(xml)) return error(kMalformed);
    const auto definition = read_task_definition(xml);
    if (!definition) return error(kMissingNode);
    if (!may_define(path, *definition)) {
      return finished(1, "", schtasks_error(session_, SchtasksError::access_denied));
    }
    // With /F the existing task is overwritten by store_task.
    if (exists(path) && !call.force) return error(kExists);
    store_task(parts_.store, parts_.files, path, xml, definition->enabled);
    return finished(0, to_oem(session_, fmt::format(fmt::runtime(kCreated), *call.task_name)) + "\r\n");
  }

  // The task's command runs as a child of the scheduler's service; a copy already running from
  // the same file is left alone, as the stock policy IgnoreNew does.
  Execution start(const std::string& name, const std::string& path) {
    if (!exists(path)) return finished(1, "", schtasks_error(session_, SchtasksError::not_found));
    const auto xml = stored_task_xml(parts_.files, path);
    // Empty when no XML is stored for the task or it can't be read as a definition; the disabled
    // check and the launch are then both skipped.
    const auto definition = xml ? read_task_definition(*xml) : std::nullopt;
    if (definition && !definition->enabled) return error(kDisabled);
    if (definition && !runs_from(parts_.processes, definition->command)) {
      // The command goes first, as the program to launch, followed by its split arguments.
      std::vector<std::string> args = {definition->command};
      for (auto& arg : split_arguments(definition->arguments)) args.push_back(std::move(arg));
      // Elevation takes both an admin session and a task that asks for the highest run level;
      // either one alone starts the program unelevated.
      const bool elevated = session_.admin && definition->run_level == "HighestAvailable";
      (void)launch_program(parts_, args, parts_.new_pid(), elevated);
    }
    return finished(0, to_oem(session_, fmt::format(fmt::runtime(kAttempted), name)) + "\r\n");
  }

  const Session& session_;
  Parts& parts_;
};

}  // namespace

// Looks at every position because the verb needn't come first. It only routes the call: a line
// that is otherwise wrong is still claimed here and gets its syntax error from
// run_definition_verb.
bool is_definition_verb(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string word = to_lower(args[i]);
    if (word == "/create" || word == "/run") return true;
  }
  return false;
}

Execution run_definition_verb(const Session& session, const std::vector<std::string>& args) {
  const auto call = parse(args);
  if (!call) return finished(1, "", schtasks_error(session, SchtasksError::invalid_syntax));
  return Definitions(session).run(*call);
}

}  // namespace sim

// schtasks.exe: querying, enabling, disabling and deleting tasks of the Task Scheduler's tree
// (creating them from XML and running them: schtasks_define.cpp).
// Tasks under \Microsoft\ belong to the system: changing them needs rights.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/state/scheduled_tasks.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"
#include "platform/sim/tools/schtasks.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

// The rows of kTexts fill these fields by position, so a field added or moved here must be added
// or moved in every row. The texts stay in the source encoding until to_oem converts them for
// output.
struct Texts {
  std::string_view folder;
  std::string_view host;
  std::string_view task;
  std::string_view next_run;
  std::string_view status;
  std::string_view logon_mode;
  std::string_view not_applicable;
  std::string_view ready;
  std::string_view disabled;
  std::string_view interactive;
  std::string_view changed;  // {} is the task's path
  std::string_view deleted;
  std::string_view access_denied;
  std::string_view not_found;
  std::string_view invalid_syntax;
};

// texts_for refers to these rows by index: 0 English, 1 Spanish, 2 German. The rows with {} are
// formatted through fmt::runtime, so a placeholder without an argument throws when the message is
// printed instead of failing the build.
constexpr auto kTexts = std::to_array<Texts>({
    {"Folder", "HostName", "TaskName", "Next Run Time", "Status", "Logon Mode", "N/A", "Ready",
     "Disabled", "Interactive/Background",
     "SUCCESS: The parameters of scheduled task \"{}\" have been changed.",
     "SUCCESS: The scheduled task \"{}\" was successfully deleted.", "ERROR: Access is denied.",
     "ERROR: The system cannot find the file specified.",
     "ERROR: Invalid syntax. Type \"SCHTASKS /?\" for usage."},
    {"Carpeta", "Nombre de host", "Nombre de tarea", "Hora próxima ejecución", "Estado",
     "Modo de inicio de sesión", "N/D", "Listo", "Deshabilitado", "Interactivo/En segundo plano",
     "CORRECTO: se cambiaron los parámetros de la tarea programada \"{}\".",
     "CORRECTO: la tarea programada \"{}\" se eliminó correctamente.", "ERROR: Acceso denegado.",
     "ERROR: El sistema no puede encontrar el archivo especificado.",
     "ERROR: Sintaxis no válida. Escriba \"SCHTASKS /?\" para su uso."},
    {"Ordner", "Hostname", "Aufgabenname", "Nächste Laufzeit", "Status", "Anmeldemodus",
     "Nicht zutreffend", "Bereit", "Deaktiviert", "Interaktiv/Hintergrund",
     "ERFOLGREICH: Die Parameter der geplanten Aufgabe \"{}\" wurden geändert.",
     "ERFOLGREICH: Die geplante Aufgabe \"{}\" wurde erfolgreich gelöscht.",
     "FEHLER: Zugriff verweigert", "FEHLER: Das System kann die angegebene Datei nicht finden.",
     "FEHLER: Ungültige Syntax. Geben Sie \"SCHTASKS /?\" ein."},
});

// The simulator has no French, Chinese or Japanese wording of schtasks.
const Texts& texts_for(const Session& session) {
  // The slots follow LanguageTable's order of languages. The table is a local, but the rows it
  // points to have static storage, so a reference to one stays valid after the return.
  const LanguageTable<Texts> table = {&kTexts[0], &kTexts[1], &kTexts[2],
                                      nullptr,    nullptr,    nullptr};
  // The sim:: prefix selects the shared function that takes a table, not this one.
  return sim::texts_for(session, "schtasks", table);
}

// The options of one call: the verb, its switches and their values.
struct Call {
  // Lower case and without its slash, such as "query".
  std::string verb;
  // Kept as typed; it must go through rooted() before it is used as a path.
  std::optional<std::string> task_name;
  // Lower case. Only "list" is told apart; any other value, or none, prints the table.
  std::optional<std::string> format;
  bool enable = false;
  bool disable = false;
  bool xml = false;
};

// Gives nullopt for an unknown word, a second verb or no verb. Whether the verb has the options it
// needs is left to the callers.
std::optional<Call> parse(const std::vector<std::string>& args) {
  Call call;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string word = to_lower(args[i]);
    // A /tn or /fo at the very end has no value, matches no branch for itself and falls through to
    // the rejection at the bottom.
    const bool has_value = i + 1 < args.size();
    if (word == "/query" || word == "/change" || word == "/delete") {
      if (!call.verb.empty()) return std::nullopt;
      call.verb = word.substr(1);
    } else if (word == "/tn" && has_value) {
      call.task_name = args[++i];
    } else if (word == "/fo" && has_value) {
      call.format = to_lower(args[++i]);
    } else if (word == "/xml") {
      call.xml = true;
      // ONE is an optional value, so the next word is consumed only when it matches; otherwise it
      // is parsed as a switch of its own.
      if (i + 1 < args.size() && iequals(args[i + 1], "ONE")) ++i;
    } else if (word == "/enable") {
      call.enable = true;
    } else if (word == "/disable") {
      call.disable = true;
    } else if (word != "/f" && word != "/v" && word != "/nh") {
      // /f, /v and /nh don't get here: they are accepted and change nothing.
      return std::nullopt;
    }
  }
  if (call.verb.empty()) return std::nullopt;
  return call;
}

// The task path as the scheduler spells it: rooted, without a trailing backslash.
std::string rooted(std::string_view name) {
  // "Tools\Clean\" becomes "\Tools\Clean". The size check in the loop keeps the root "\" from
  // being stripped to nothing, and an empty name also becomes "\".
  std::string path = name.starts_with('\\') ? std::string(name) : "\\" + std::string(name);
  while (path.size() > 1 && path.ends_with('\\')) path.pop_back();
  return path;
}

// The task's definition as /XML prints it: the same in every display language, declared UTF-16
// although schtasks writes it into a pipe in the OEM code page. Settings/Enabled is written
// only for a disabled task; the trigger has an Enabled of its own.
std::string task_xml(std::string_view path, bool enabled) {
  // Only the URI and the Enabled line vary. That line brings its own indentation and line end, so
  // an empty string leaves no gap for an enabled task.
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      "  <RegistrationInfo>\r\n"
      "    <URI>{}</URI>\r\n"
      "  </RegistrationInfo>\r\n"
      "  <Principals>\r\n"
      "    <Principal id=\"LocalSystem\">\r\n"
      "      <UserId>S-1-5-18</UserId>\r\n"
      "    </Principal>\r\n"
      "  </Principals>\r\n"
      "  <Settings>\r\n"
      "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
      "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
      "    <ExecutionTimeLimit>PT72H</ExecutionTimeLimit>\r\n"
      "{}"
      "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
      "    <IdleSettings>\r\n"
      "      <StopOnIdleEnd>true</StopOnIdleEnd>\r\n"
      "      <RestartOnIdle>false</RestartOnIdle>\r\n"
      "    </IdleSettings>\r\n"
      "  </Settings>\r\n"
      "  <Triggers>\r\n"
      "    <TimeTrigger>\r\n"
      "      <StartBoundary>2004-01-02T00:00:00</StartBoundary>\r\n"
      "      <Enabled>true</Enabled>\r\n"
      "    </TimeTrigger>\r\n"
      "  </Triggers>\r\n"
      "  <Actions Context=\"LocalSystem\">\r\n"
      "    <Exec>\r\n"
      "      <Command>%SystemRoot%\\System32\\wsqmcons.exe</Command>\r\n"
      "    </Exec>\r\n"
      "  </Actions>\r\n"
      "</Task>\r\n",
      path, enabled ? "" : "    <Enabled>false</Enabled>\r\n");
}

// Made for a single call: it keeps references to the session, its store and the language's texts,
// and must not outlive them.
class TaskScheduler {
 public:
  explicit TaskScheduler(const Session& session)
      : session_(session), store_(session.parts.store), texts_(texts_for(session)) {}

  Execution run(const std::vector<std::string>& args) {
    const auto call = parse(args);
    // change and remove dereference task_name without a check and rely on this one; query tests it
    // itself.
    if (!call || (call->verb != "query" && !call->task_name)) return error(texts_.invalid_syntax);
    if (call->verb == "query") return query(*call);
    if (call->verb == "change") return change(*call);
    // parse yields no verbs but query, change and delete, so what is left here is delete.
    return remove(*call);
  }

 private:
  // A task exists when its key has a readable Id value; a key without one counts as no task.
  [[nodiscard]] bool exists(std::string_view path) const {
    const auto id = store_.read(Hive::local_machine, task_key(path), "Id");
    return id.ok();
  }

  // Only a stored 0 disables a task. A missing value, or one that isn't a number, counts as
  // enabled.
  [[nodiscard]] bool enabled(std::string_view path) const {
    const auto value = store_.read(Hive::local_machine, task_key(path), "Enabled");
    return !value.ok() || value.value.as<std::uint32_t>().value_or(1) != 0;
  }

  // Expects a path from rooted(), since the prefix starts with a backslash. The closing backslash
  // keeps a sibling such as "\Microsoft Tools\Job" out of the system's folder.
  [[nodiscard]] bool may_change(std::string_view path) const {
    return session_.admin || !istarts_with(path, "\\Microsoft\\");
  }

  // Result code 1, with the text in the third argument and the second, where successful calls put
  // their output, left empty.
  Execution error(std::string_view text) const {
    return finished(1, "", to_oem(session_, text) + "\r\n");
  }

  Execution query(const Call& call) const {
    if (!call.task_name) return error(texts_.invalid_syntax);
    const std::string path = rooted(*call.task_name);
    if (!exists(path)) return error(texts_.not_found);
    // A rooted path has at least one backslash, so the search always finds one. "\Tools\Clean"
    // gives cut 6, folder "\Tools" and name "Clean"; "\Clean" gives cut 0, where substr would
    // yield an empty folder, hence the special case.
    const std::size_t cut = path.rfind('\\');
    const std::string folder = cut == 0 ? "\\" : path.substr(0, cut);
    const std::string_view status = enabled(path) ? texts_.ready : texts_.disabled;
    const std::string host = session_.parts.environment().get("COMPUTERNAME").value_or("DESKTOP");
    std::string out;
    if (call.format == "list") {
      out = fmt::format("\r\n{}: {}\r\n", texts_.folder, folder);
      const auto line = [&](std::string_view label, std::string_view value) {
        // The colon is joined to the label before padding, so that the values line up at the same
        // column whatever the label's length.
        out += fmt::format("{:<38}{}\r\n", fmt::format("{}:", label), value);
      };
      line(texts_.host, host);
      line(texts_.task, path);
      line(texts_.next_run, texts_.not_applicable);
      line(texts_.status, status);
      line(texts_.logon_mode, texts_.interactive);
      out += "\r\n";
    } else {
      // The widths 40, 22 and 15 appear in the heading, the ruler and the row, and must change
      // together. A longer task name isn't cut; it pushes the other columns to the right.
      out =
          fmt::format("\r\n{}: {}\r\n{:<40} {:<22} {:<15}\r\n{} {} {}\r\n{:<40} {:<22} {:<15}\r\n",
                      texts_.folder, folder, texts_.task, texts_.next_run, texts_.status,
                      std::string(40, '='), std::string(22, '='), std::string(15, '='),
                      path.substr(cut + 1), texts_.not_applicable, status);
    }
    // Converted once at the end, because the padding above has to count characters of the
    // unconverted text.
    return finished(0, to_oem(session_, out));
  }

  Execution change(const Call& call) {
    const std::string path = rooted(*call.task_name);
    // Equal means that neither or both of /enable and /disable were given; exactly one is
    // required.
    if (call.enable == call.disable) return error(texts_.invalid_syntax);
    if (!exists(path)) return error(texts_.not_found);
    if (!may_change(path)) return error(texts_.access_denied);
    (void)store_.write(Hive::local_machine, task_key(path), "Enabled",
                       RegValue::dword(call.enable ? 1 : 0));
    return finished(0, to_oem(session_, fmt::format(fmt::runtime(texts_.changed), path)) + "\r\n");
  }

  Execution remove(const Call& call) {
    const std::string path = rooted(*call.task_name);
    if (!exists(path)) return error(texts_.not_found);
    if (!may_change(path)) return error(texts_.access_denied);
    (void)store_.delete_tree(Hive::local_machine, task_key(path));
    // A task has two parts, its registry key and its definition among the files, and both have to
    // go. exists() looks only at the key.
    remove_task_definition(session_.parts.files, path);
    return finished(0, to_oem(session_, fmt::format(fmt::runtime(texts_.deleted), path)) + "\r\n");
  }

  const Session& session_;
  RegistryStore& store_;
  const Texts& texts_;
};

}  // namespace

// Gives the /Create and /Run code the same localised wording that TaskScheduler uses.
std::string schtasks_error(const Session& session, SchtasksError error) {
  const Texts& texts = texts_for(session);
  switch (error) {
    case SchtasksError::not_found:
      return to_oem(session, texts.not_found) + "\r\n";
    case SchtasksError::access_denied:
      return to_oem(session, texts.access_denied) + "\r\n";
    case SchtasksError::invalid_syntax:
      // Leaves the switch for the final return, which also covers a value outside the enum, so
      // each path returns a text.
      break;
  }
  return to_oem(session, texts.invalid_syntax) + "\r\n";
}

// /Query /XML of an existing task, which prints no localised word; absent for anything else.
std::optional<Execution> query_xml(const Session& session, const std::vector<std::string>& args) {
  const auto call = parse(args);
  if (!call || call->verb != "query" || !call->xml || !call->task_name) return std::nullopt;
  const std::string key = task_key(rooted(*call->task_name));
  auto& store = session.parts.store;
  // Declining a missing task sends the call on to TaskScheduler, which prints the not-found error.
  if (!store.read(Hive::local_machine, key, "Id").ok()) return std::nullopt;
  const auto value = store.read(Hive::local_machine, key, "Enabled");
  // Must follow the same rule as TaskScheduler::enabled, or /XML and the plain query would
  // disagree about a task.
  const bool enabled = !value.ok() || value.value.as<std::uint32_t>().value_or(1) != 0;
  return finished(0, to_oem(session, task_xml(rooted(*call->task_name), enabled)));
}

// The order matters. parse() here rejects /create and /run, so they have to be diverted first, and
// TaskScheduler ignores the xml switch, so query_xml must get its chance before it.
Execution run_schtasks(const Session& session, const Invocation& invocation) {
  if (is_definition_verb(invocation.args)) return run_definition_verb(session, invocation.args);
  if (auto xml = query_xml(session, invocation.args)) return *std::move(xml);
  return TaskScheduler(session).run(invocation.args);
}

}  // namespace sim

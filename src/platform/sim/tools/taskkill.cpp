// taskkill: /IM {image} and /PID {id} (each may repeat), /F, /T.
#include <charconv>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

constexpr int kNotFound = 128;
constexpr int kRefused = 1;

// What taskkill prints in one display language; {0} is the image name, {1} the process id and
// {2} the parent's id.
struct Texts {
  std::string_view terminated_image;
  std::string_view terminated_pid;
  std::string_view terminated_child;
  std::string_view signalled;
  std::string_view not_found;  // {0} is the name or id as given
  std::string_view denied;
  std::string_view invalid_syntax;
};

constexpr Texts kEnglish = {
    "SUCCESS: The process \"{0}\" with PID {1} has been terminated.",
    "SUCCESS: The process with PID {1} has been terminated.",
    "SUCCESS: The process with PID {1} (child process of PID {2}) has been terminated.",
    "SUCCESS: Sent termination signal to the process \"{0}\" with PID {1}.",
    "ERROR: The process \"{0}\" not found.",
    "ERROR: The process \"{0}\" with PID {1} could not be terminated.\r\nReason: Access is denied.",
    "ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\r\nType \"TASKKILL /?\" "
    "for "
    "usage.",
};

constexpr Texts kSpanish = {
    "CORRECTO: se terminó el proceso \"{0}\" con PID {1}.",
    "CORRECTO: se terminó el proceso con PID {1}.",
    "CORRECTO: se terminó el proceso con PID {1} (proceso secundario de PID {2}).",
    "CORRECTO: se envió la señal de terminación al proceso \"{0}\" con PID {1}.",
    "ERROR: no se encontró el proceso \"{0}\".",
    "ERROR: no se puede terminar el proceso \"{0}\" con PID {1}.\r\nMotivo: Acceso denegado.",
    "ERROR: sintaxis no válida. No se especificó /FI, /PID ni /IM.\r\nEscriba \"TASKKILL /?\" para "
    "su uso.",
};

constexpr Texts kGerman = {
    "ERFOLGREICH: Der Prozess \"{0}\" mit PID {1} wurde beendet.",
    "ERFOLGREICH: Der Prozess mit PID {1} wurde beendet.",
    "ERFOLGREICH: Der Prozess mit PID {1} (untergeordneter Prozess von PID {2}) wurde beendet.",
    "ERFOLGREICH: Ein Beendigungssignal wurde an den Prozess \"{0}\" mit PID {1} gesendet.",
    "FEHLER: Der Prozess \"{0}\" wurde nicht gefunden.",
    "FEHLER: Der Prozess \"{0}\" mit PID {1} konnte nicht beendet werden.\r\nUrsache: Zugriff "
    "verweigert",
    "FEHLER: Ungültige Syntax. Weder /FI noch /PID noch /IM wurden angegeben.\r\nGeben Sie "
    "\"TASKKILL /?\" ein, um die Syntax anzuzeigen.",
};

constexpr Texts kFrench = {
    "Opération réussie : le processus \"{0}\" de PID {1} a été arrêté.",
    "Opération réussie : le processus avec PID {1} a été arrêté.",
    "Opération réussie : le processus avec PID {1} (processus enfant de PID {2}) a été arrêté.",
    "Opération réussie : le signal d’arrêt a été envoyé au processus \"{0}\" de PID {1}.",
    "Erreur : le processus \"{0}\" est introuvable.",
    "Erreur : impossible d’arrêter le processus \"{0}\" de PID {1}.\r\nRaison : Accès refusé.",
    "Erreur : syntaxe incorrecte. Aucun des paramètres /FI, /PID ou /IM n’a été spécifié.\r\nTapez "
    "\"TASKKILL /?\" pour afficher la syntaxe.",
};

constexpr Texts kChinese = {
    "成功: 已终止进程 \"{0}\"，其 PID 为 {1}。",
    "成功: 已终止 PID 为 {1} 的进程。",
    "成功: 已终止 PID 为 {1} (属于 PID {2} 子进程)的进程。",
    "成功: 给进程 \"{0}\" 发送了终止信号，进程的 PID 为 {1}。",
    "错误: 没有找到进程 \"{0}\"。",
    "错误: 无法终止 PID 为 {1} 的进程 \"{0}\"。\r\n原因: 拒绝访问。",
    "错误: 无效语法。没有指定 /FI、/PID 或 /IM。\r\n键入 \"TASKKILL /?\" 以了解用法。",
};

constexpr Texts kJapanese = {
    "成功: プロセス \"{0}\" (PID {1}) は強制終了されました。",
    "成功: PID {1} のプロセスは強制終了されました。",
    "成功: PID {1} のプロセス (PID {2} の子プロセス) は強制終了されました。",
    "成功: プロセス \"{0}\" (PID {1}) に強制終了のシグナルを送信しました。",
    "エラー: プロセス \"{0}\" が見つかりませんでした。",
    "エラー: PID {1} のプロセス \"{0}\" を強制終了できませんでした。\r\n理由: "
    "アクセスが拒否されました。",
    "エラー: 無効な構文です。/FI、/PID、/IM のいずれも指定されていません。\r\n使用法については、"
    "\"TASKKILL /?\" と入力してください。",
};

constexpr LanguageTable<Texts> kTexts = {&kEnglish, &kSpanish, &kGerman,
                                         &kFrench,  &kChinese, &kJapanese};

std::string line(std::string_view text, std::string_view name, std::uint32_t pid,
                 std::uint32_t parent = 0) {
  return fmt::format(fmt::runtime(text), name, pid, parent) + "\r\n";
}

struct Request {
  std::vector<std::string> images;
  std::vector<std::string> pids;
  bool force = false;
  bool tree = false;
  bool valid = true;
};

Request parse(const std::vector<std::string>& args) {
  Request request;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (iequals(arg, "/F")) {
      request.force = true;
    } else if (iequals(arg, "/T")) {
      request.tree = true;
    } else if (iequals(arg, "/IM") && has_value) {
      request.images.push_back(args[++i]);
    } else if (iequals(arg, "/PID") && has_value) {
      request.pids.push_back(args[++i]);
    } else {
      request.valid = false;
    }
  }
  if (request.images.empty() && request.pids.empty()) request.valid = false;
  return request;
}

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The process and, with /T, everything started under it, children first.
void collect(const std::vector<SimProcess>& all, const SimProcess& root, bool tree,
             std::vector<SimProcess>& out, std::set<std::uint32_t>& seen) {
  if (!seen.insert(root.pid).second) return;
  if (tree) {
    for (const auto& process : all) {
      if (process.parent_pid == root.pid && process.pid != root.pid) {
        collect(all, process, tree, out, seen);
      }
    }
  }
  out.push_back(root);
}

struct Outcome {
  std::string out;
  std::string err;
  int code = 0;
};

void end_process(const Session& session, const Texts& texts, const SimProcess& process,
                 const SimProcess& named, const Request& request, bool by_image, Outcome& outcome) {
  if (process.elevated && !session.admin) {
    outcome.err += line(texts.denied, process.name, process.pid);
    outcome.code = kRefused;
    return;
  }
  if (session.parts.processes.end(process.pid)) session.parts.timer.end_process(process.pid);
  if (process.pid != named.pid) {
    outcome.out += line(texts.terminated_child, process.name, process.pid, process.parent_pid);
  } else if (!request.force) {
    outcome.out += line(texts.signalled, process.name, process.pid);
  } else if (by_image) {
    outcome.out += line(texts.terminated_image, process.name, process.pid);
  } else {
    outcome.out += line(texts.terminated_pid, process.name, process.pid);
  }
}

void end_all(const Session& session, const Texts& texts, const std::vector<SimProcess>& targets,
             const Request& request, bool by_image, Outcome& outcome) {
  const auto all = session.parts.processes.all();
  for (const auto& named : targets) {
    std::vector<SimProcess> doomed;
    std::set<std::uint32_t> seen;
    collect(all, named, request.tree, doomed, seen);
    for (const auto& process : doomed) {
      end_process(session, texts, process, named, request, by_image, outcome);
    }
  }
}

}  // namespace

Execution run_taskkill(const Session& session, const Invocation& invocation) {
  const Texts& texts = texts_for(session, "taskkill", kTexts);
  const Request request = parse(invocation.args);
  if (!request.valid)
    return finished(1, "", to_oem(session, std::string(texts.invalid_syntax) + "\r\n"));
  Outcome outcome;
  for (const auto& image : request.images) {
    const auto targets = session.parts.processes.named(image);
    if (targets.empty()) {
      outcome.err += line(texts.not_found, image, 0);
      outcome.code = kNotFound;
      continue;
    }
    end_all(session, texts, targets, request, true, outcome);
  }
  for (const auto& text : request.pids) {
    const auto pid = number(text);
    const auto target = pid ? session.parts.processes.find(*pid) : std::nullopt;
    if (!target) {
      outcome.err += line(texts.not_found, text, 0);
      outcome.code = kNotFound;
      continue;
    }
    end_all(session, texts, {*target}, request, false, outcome);
  }
  return finished(outcome.code, to_oem(session, outcome.out), to_oem(session, outcome.err));
}

}  // namespace sim

// tasklist: the process table, with /FI "IMAGENAME eq {name}" or "PID eq {id}", /FO TABLE|CSV
// and /NH.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

constexpr std::string_view kNoTasks =
    "INFO: No tasks are running which match the specified criteria.\r\n";

struct Filter {
  std::string field;  // lower case: "imagename" or "pid"
  std::string value;
};

struct Request {
  std::vector<Filter> filters;
  bool csv = false;
  bool header = true;
  bool valid = true;
};

std::optional<Filter> parse_filter(std::string_view text) {
  const auto words = split(trim(text), ' ');
  std::vector<std::string> parts;
  for (const auto& word : words) {
    if (!word.empty()) parts.push_back(word);
  }
  if (parts.size() < 3 || !iequals(parts[1], "eq")) return std::nullopt;
  std::string value = parts[2];
  for (std::size_t i = 3; i < parts.size(); ++i) value += " " + parts[i];
  return Filter{to_lower(parts[0]), value};
}

Request parse(const std::vector<std::string>& args) {
  Request request;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (iequals(args[i], "/NH")) {
      request.header = false;
    } else if (iequals(args[i], "/FO") && has_value) {
      const std::string& format = args[++i];
      request.csv = iequals(format, "CSV");
      request.valid = request.valid && (request.csv || iequals(format, "TABLE"));
    } else if (iequals(args[i], "/FI") && has_value) {
      const auto filter = parse_filter(args[++i]);
      if (filter) request.filters.push_back(*filter);
      request.valid = request.valid && filter.has_value();
    } else {
      request.valid = false;
    }
  }
  return request;
}

bool matches(const SimProcess& process, const Filter& filter) {
  if (filter.field == "imagename") return iequals(process.name, filter.value);
  if (filter.field == "pid") return std::to_string(process.pid) == filter.value;
  return false;
}

std::string kilobytes(std::uint64_t bytes) {
  std::string digits = std::to_string(bytes / 1024);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return digits + " K";
}

std::string row(const SimProcess& process, bool csv) {
  const bool services = process.elevated;
  const std::string_view session = services ? "Services" : "Console";
  const int number = services ? 0 : 1;
  if (csv) {
    return fmt::format("\"{}\",\"{}\",\"{}\",\"{}\",\"{}\"\r\n", process.name, process.pid, session,
                       number, kilobytes(process.memory));
  }
  return fmt::format("{:<25} {:>8} {:<16} {:>11} {:>12}\r\n", process.name.substr(0, 25),
                     process.pid, session, number, kilobytes(process.memory));
}

}  // namespace

// The simulator has tasklist's headings and messages in English only.
Execution run_tasklist(const Session& session, const Invocation& invocation) {
  if (display_language(session) != ToolLanguage::english) {
    note_language_fallback(session, "tasklist");
  }
  const Request request = parse(invocation.args);
  if (!request.valid) {
    return finished(1, "",
                    "ERROR: Invalid argument/option.\r\nType \"TASKLIST /?\" for usage.\r\n");
  }
  std::string rows;
  for (const auto& process : session.parts.processes.all()) {
    bool keep = true;
    for (const auto& filter : request.filters) keep = keep && matches(process, filter);
    if (keep) rows += row(process, request.csv);
  }
  if (rows.empty()) return finished(0, std::string(kNoTasks));
  std::string out;
  if (request.header && request.csv) {
    out = "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\"\r\n";
  } else if (request.header) {
    out =
        "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
        "========================= ======== ================ =========== ============\r\n";
  }
  return finished(0, out + rows);
}

}  // namespace sim

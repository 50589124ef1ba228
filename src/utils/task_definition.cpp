/*
 * Builds a task definition as one string, top to bottom: description, triggers, principal, fixed
 * settings and a single command. task_definition_xml drives a Writer, which appends indented lines
 * to one buffer and hands it over at the end. Element texts are escaped on the way, while tags and
 * attributes are written as given.
 */
#include "utils/task_definition.h"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace utils {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// `text` as the text of an XML element: "&", "<" and ">" escaped.
std::string xml_escape(std::string_view text) {
  // Each input character is handled once, so the ampersand of an inserted escape is not escaped
  // again. Double quotes pass unchanged, which suits element text but not an attribute value.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The settings of every task, in the order the schema wants them.
constexpr auto kSettings = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"MultipleInstancesPolicy", "IgnoreNew"},
    {"DisallowStartIfOnBatteries", "false"},
    {"StopIfGoingOnBatteries", "false"},
    {"AllowHardTerminate", "true"},
    {"StartWhenAvailable", "true"},
    {"RunOnlyIfNetworkAvailable", "false"},
    {"AllowStartOnDemand", "true"},
    {"Enabled", "true"},
    {"Hidden", "false"},
    {"RunOnlyIfIdle", "false"},
    {"WakeToRun", "false"},
    {"ExecutionTimeLimit", "PT0S"},
    {"Priority", "7"},
});

// Nothing here checks that tags pair up: whoever opens a section with line() must also close it,
// at the same depth.
class Writer {
 public:
  void line(int depth, std::string_view text) {
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    out_ += text;
    out_ += kLineEnd;
  }
  void element(int depth, std::string_view name, std::string_view text) {
    // `name` goes into both tags unescaped and must already be a valid tag name.
    line(depth, fmt::format("<{0}>{1}</{0}>", name, xml_escape(text)));
  }
  void trigger(int depth, const TaskTrigger& trigger) {
    const std::string_view name = trigger_name(trigger.kind);
    line(depth, fmt::format("<{}>", name));
    element(depth + 1, "Enabled", "true");
    if (trigger.kind == TaskTrigger::Kind::session_state) {
      element(depth + 1, "StateChange", trigger.state_change);
    }
    // A user set on a boot trigger is left out, because at system start nobody has signed in yet.
    if (trigger.user && trigger.kind != TaskTrigger::Kind::boot) {
      element(depth + 1, "UserId", *trigger.user);
    }
    line(depth, fmt::format("</{}>", name));
  }
  // Moves the buffer out, so it has to be the last call on a Writer.
  [[nodiscard]] std::string take() { return std::move(out_); }

 private:
  static std::string_view trigger_name(TaskTrigger::Kind kind) {
    switch (kind) {
      case TaskTrigger::Kind::boot:
        return "BootTrigger";
      case TaskTrigger::Kind::session_state:
        return "SessionStateChangeTrigger";
      case TaskTrigger::Kind::logon:
        break;
    }
    // Logon breaks out of the switch to end here, which also gives a value outside the enum a
    // defined result.
    return "LogonTrigger";
  }

  std::string out_;
};

}  // namespace

std::string task_definition_xml(const ScheduledTask& task) {
  Writer xml;
  // The declaration names UTF-16 while the result is a narrow string; no conversion takes place
  // here.
  xml.line(0, R"(<?xml version="1.0" encoding="UTF-16"?>)");
  xml.line(0,
           R"(<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">)");
  xml.line(1, "<RegistrationInfo>");
  xml.element(2, "Description", task.description);
  xml.line(1, "</RegistrationInfo>");
  xml.line(1, "<Triggers>");
  for (const auto& trigger : task.triggers) xml.trigger(2, trigger);
  xml.line(1, "</Triggers>");
  xml.line(1, "<Principals>");
  xml.line(2, R"(<Principal id="Author">)");
  if (task.principal.user) xml.element(3, "UserId", *task.principal.user);
  xml.element(3, "LogonType", task.principal.logon_type);
  xml.element(3, "RunLevel", task.principal.run_level);
  xml.line(2, "</Principal>");
  xml.line(1, "</Principals>");
  xml.line(1, "<Settings>");
  for (const auto& [name, value] : kSettings) xml.element(2, name, value);
  xml.line(1, "</Settings>");
  // Context refers to the id of the Principal above, so the two names have to change together.
  xml.line(1, R"(<Actions Context="Author">)");
  xml.line(2, "<Exec>");
  // The quotes keep a path with blanks in one piece, so `command` has to come without quotes of
  // its own.
  xml.element(3, "Command", fmt::format("\"{}\"", task.command));
  if (!task.arguments.empty()) xml.element(3, "Arguments", task.arguments);
  xml.line(2, "</Exec>");
  xml.line(1, "</Actions>");
  xml.line(0, "</Task>");
  return xml.take();
}

}  // namespace utils

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// One element of an XML document: its name as written (with any prefix), its attributes and
// its text with the entities resolved.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<XmlElement> children;

  [[nodiscard]] const XmlElement* child(std::string_view child_name) const;
  [[nodiscard]] std::optional<std::string> attribute(std::string_view attribute_name) const;
  // The text of the element a path of child names leads to ("Actions/Exec/Command").
  [[nodiscard]] std::optional<std::string> text_at(std::string_view path) const;
};

// The root element of a well-formed document; absent for anything else. Declarations,
// comments and processing instructions are skipped; DOCTYPE is refused.
[[nodiscard]] std::optional<XmlElement> parse_xml(std::string_view text);

// What the simulated Task Scheduler takes from a task definition.
struct TaskDefinition {
  bool enabled = true;
  std::string command;
  std::string arguments;
  std::optional<std::string> user_id;  // the principal's account, absent for the creator
  std::string run_level;               // "LeastPrivilege" unless the definition says otherwise
  std::string logon_type;              // as written; empty when the definition names none
  // A logon trigger that names no user fires at every user's logon.
  bool any_user_logon = false;
};

inline constexpr std::string_view kTaskNamespace =
    "http://schemas.microsoft.com/windows/2004/02/mit/task";

// A Task element of the scheduler's namespace with at least one Exec action; absent otherwise.
[[nodiscard]] std::optional<TaskDefinition> read_task_definition(std::string_view xml);

}  // namespace sim

/*
 * Converts the process table to JSON rows and back. Saving copies the table and adds each
 * process's held paths; loading checks each row in process_of, swaps the accepted ones into the
 * table, holds their files again and then raises the id counter. That order matters, since
 * replacing the table drops the holds it had.
 */
#include "platform/sim/state/process_state.h"

#include <nlohmann/json.hpp>

#include "platform/sim/parts.h"

namespace sim {
namespace {

using nlohmann::json;

bool is_text_list(const json& value) {
  if (!value.is_array()) return false;
  for (const auto& item : value) {
    if (!item.is_string()) return false;
  }
  return true;
}

std::optional<SimProcess> process_of(const json& row) {
  if (!row.is_object()) return std::nullopt;
  // A negative or fractional number fails this test, and for a required field that drops the whole
  // row.
  const auto number = [&](const char* key) {
    return row.contains(key) && row[key].is_number_unsigned();
  };
  const auto text = [&](const char* key) { return row.contains(key) && row[key].is_string(); };
  const auto flag = [&](const char* key) { return row.contains(key) && row[key].is_boolean(); };
  if (!number("pid") || !number("parent_pid") || !text("name") || !text("path") ||
      !number("memory") || !flag("elevated") || !flag("hidden") || !row.contains("args") ||
      !is_text_list(row["args"])) {
    return std::nullopt;
  }
  SimProcess process{row["pid"].get<std::uint32_t>(),
                     row["parent_pid"].get<std::uint32_t>(),
                     row["name"].get<std::string>(),
                     row["path"].get<std::string>(),
                     row["args"].get<std::vector<std::string>>(),
                     row["memory"].get<std::uint64_t>(),
                     row["elevated"].get<bool>(),
                     row["hidden"].get<bool>()};
  // Files saved before accounts were kept hold the signed-in user's processes only.
  if (text("user")) process.user = row["user"].get<std::string>();
  // Without a session the row keeps the default, kUserSession.
  if (number("session")) process.session = row["session"].get<std::uint32_t>();
  return process;
}

}  // namespace

json processes_json(const Parts& parts) {
  json rows = json::array();
  // all() returns a copy, so the table's lock is free for held_paths to take on each pass.
  for (const auto& process : parts.processes.all()) {
    rows.push_back({{"pid", process.pid},
                    {"parent_pid", process.parent_pid},
                    {"name", process.name},
                    {"path", process.path},
                    {"args", process.args},
                    {"memory", process.memory},
                    {"elevated", process.elevated},
                    {"hidden", process.hidden},
                    {"user", process.user},
                    {"session", process.session},
                    {"held", parts.processes.held_paths(process.pid)}});
  }
  return rows;
}

void apply_processes(const json& rows, Parts& parts) {
  if (!rows.is_array()) return;
  std::vector<SimProcess> processes;
  std::vector<std::pair<std::uint32_t, std::string>> held;
  std::uint32_t highest = 0;
  for (const auto& row : rows) {
    auto process = process_of(row);
    if (!process) continue;
    // Parent ids count too: a parent may have ended, and a new process given its id would look
    // like the parent of these.
    highest = std::max(highest, std::max(process->pid, process->parent_pid));
    if (row.contains("held") && is_text_list(row["held"])) {
      for (const auto& path : row["held"]) held.emplace_back(process->pid, path.get<std::string>());
    }
    processes.push_back(std::move(*process));
  }
  // This must come before the holds below, because replace releases everything held, including
  // files of the permanent processes, whose rows it otherwise ignores.
  parts.processes.replace(std::move(processes));
  // A hold that comes back null is dropped by ProcessTable::hold.
  for (const auto& [pid, path] : held) parts.processes.hold(pid, parts.files.hold(path));
  // Raises the counter but never lowers it: with highest 5000, a counter at 4200 becomes 5004 and
  // one at 6000 stays. A failed exchange reloads `next`, so the test runs again on the current
  // value.
  std::uint32_t next = parts.next_pid.load();
  while (next <= highest && !parts.next_pid.compare_exchange_weak(next, highest + 4)) {
  }
}

}  // namespace sim

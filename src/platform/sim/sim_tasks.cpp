#include "platform/sim/sim_tasks.h"

#include <string>
#include <vector>

#include "platform/sim/state/scheduled_tasks.h"
#include "platform/sim/state/task_xml.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/commands.h"

namespace sim {
namespace {

bool task_exists(Parts& parts, std::string_view path) {
  return parts.store.read(platform::Hive::local_machine, task_key(path), "Id").ok();
}

bool names_system(const TaskDefinition& definition) {
  return definition.user_id &&
         (*definition.user_id == "S-1-5-18" || iequals(*definition.user_id, "SYSTEM"));
}

// A definition whose principal is not the account it is registered for, or needs a stored
// password, is a caller's mistake: the simulator refuses it.
bool principal_fits(std::string_view xml, platform::TaskAccount account) {
  const auto definition = read_task_definition(xml);
  if (!definition) return true;  // the tool says why
  const bool service = definition->logon_type == "ServiceAccount";
  if (account == platform::TaskAccount::system) return service && names_system(*definition);
  return !service && !names_system(*definition) && definition->logon_type != "Password";
}

std::string leaf_of(std::string_view path) {
  const auto cut = path.find_last_of('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

platform::TaskResult SimTasks::schtasks(std::vector<std::string> args, std::string_view path) {
  const bool existed = task_exists(parts_, path);
  args.insert(args.begin(), "schtasks");
  const auto execution = execute({parts_, parts_.settings.admin()}, invocation_from_args(args));
  if (!execution) return {platform::TaskStatus::failed, "schtasks is missing"};
  const auto& output = execution->output;
  if (output.exit_code == 0) return {platform::TaskStatus::ok, {}};
  const auto status = existed ? platform::TaskStatus::failed : platform::TaskStatus::not_found;
  return {status, std::string(trim(output.err))};
}

platform::TaskResult SimTasks::register_task(std::string_view path, std::string_view xml,
                                             platform::TaskAccount account) {
  if (!principal_fits(xml, account)) {
    return {platform::TaskStatus::failed,
            "the task's principal is not the account it is registered for"};
  }
  const std::string folder = parts_.environment().get("TEMP").value_or(R"(C:\Windows\Temp)");
  const std::string file = folder + "\\" + leaf_of(path) + ".xml";
  if (!parts_.files.write_file(file, encode_task_file(xml))) {
    return {platform::TaskStatus::failed, "cannot write " + file};
  }
  auto result = schtasks({"/create", "/tn", std::string(path), "/xml", file, "/f"}, path);
  (void)parts_.files.remove_file(file);
  if (result.status == platform::TaskStatus::not_found)
    result.status = platform::TaskStatus::failed;
  return result;
}

platform::TaskResult SimTasks::delete_task(std::string_view path) {
  return schtasks({"/delete", "/tn", std::string(path), "/f"}, path);
}

platform::TaskResult SimTasks::run_task(std::string_view path) {
  return schtasks({"/run", "/tn", std::string(path)}, path);
}

std::optional<platform::TaskState> SimTasks::task_state(std::string_view path) {
  if (!task_exists(parts_, path)) return std::nullopt;
  const auto enabled = parts_.store.read(platform::Hive::local_machine, task_key(path), "Enabled");
  if (enabled.ok() && enabled.value.as<std::uint32_t>() == 0u) return platform::TaskState::disabled;
  const auto xml = stored_task_xml(parts_.files, path);
  const auto definition = xml ? read_task_definition(*xml) : std::nullopt;
  if (definition && runs_from(parts_.processes, definition->command)) {
    return platform::TaskState::running;
  }
  return platform::TaskState::ready;
}

}  // namespace sim

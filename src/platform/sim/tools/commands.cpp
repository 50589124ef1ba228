#include "platform/sim/tools/commands.h"

#include <array>
#include <utility>

#include "platform/sim/sim_load.h"
#include "platform/sim/tools/app_tools.h"
#include "platform/sim/tools/command_line.h"
#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

using Emulator = Execution (*)(const Session&, const Invocation&);

constexpr auto kPrograms = std::to_array<std::pair<std::string_view, Emulator>>({
    {"cleanmgr", run_cleanmgr},
    {"bcdedit", run_bcdedit},
    {"cmd", run_cmd},
    {"dism", run_dism},
    {"fsutil", run_fsutil},
    {"ipconfig", run_ipconfig},
    {"netsh", run_netsh},
    {"powercfg", run_powercfg},
    {"powershell", run_powershell},
    {"reg", run_reg},
    {"sc", run_sc},
    {"schtasks", run_schtasks},
    {"sfc", run_sfc},
    {"taskkill", run_taskkill},
    {"tasklist", run_tasklist},
});

Emulator emulator_of(std::string_view program) {
  const std::string key = program_key(program);
  for (const auto& [name, emulator] : kPrograms) {
    if (name == key) return emulator;
  }
  return nullptr;
}

// Programs outside System32: started by their path, and present only where their file is.
constexpr auto kInstalledPrograms = std::to_array<std::pair<std::string_view, Emulator>>({
    {"onedrivesetup", run_onedrive_setup},
    {"winget", run_winget},
});

// Programs that drivers put into System32: started by name, present only where their file is.
struct DriverProgram {
  std::string_view name;
  std::string_view path;
  Emulator emulator;
};

constexpr auto kDriverPrograms = std::to_array<DriverProgram>({
    {"nvidia-smi", kNvidiaSmiPath, run_nvidia_smi},
});

Emulator installed_emulator_of(Parts& parts, std::string_view program) {
  const std::string key = program_key(program);
  for (const auto& [name, emulator] : kInstalledPrograms) {
    if (name == key && parts.files.is_file(normalise_windows_path(program))) return emulator;
  }
  for (const auto& driver_program : kDriverPrograms) {
    if (driver_program.name == key && parts.files.is_file(driver_program.path)) {
      return driver_program.emulator;
    }
  }
  return nullptr;
}

}  // namespace

Invocation invocation_from_args(std::vector<std::string> args) {
  Invocation invocation;
  if (args.size() > 1) {
    invocation.tail = join_command_line(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  invocation.args = std::move(args);
  return invocation;
}

Invocation invocation_from_tail(std::string program, std::string tail) {
  Invocation invocation;
  invocation.args.push_back(std::move(program));
  for (auto& arg : split_arguments(tail)) invocation.args.push_back(std::move(arg));
  invocation.tail = std::move(tail);
  return invocation;
}

bool is_known_program(std::string_view program) { return emulator_of(program) != nullptr; }

std::optional<Execution> execute(const Session& session, const Invocation& invocation) {
  if (invocation.args.empty()) return std::nullopt;
  Emulator emulator = emulator_of(invocation.args[0]);
  if (!emulator) emulator = installed_emulator_of(session.parts, invocation.args[0]);
  if (!emulator) return std::nullopt;
  session.parts.log.record({invocation.args, invocation.line, session.admin});
  Execution execution = emulator(session, invocation);
  execution.duration += session.parts.settings.latency(program_key(invocation.args[0]));
  return execution;
}

GuardedRegistry registry_for(const Session& session) {
  return GuardedRegistry(session.parts.store, session.parts.rules,
                         [admin = session.admin] { return admin; });
}

Execution finished(int exit_code, std::string out, std::string err) {
  return {{exit_code, std::move(out), std::move(err)}, {}};
}

}  // namespace sim

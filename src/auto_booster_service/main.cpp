// The background booster's entry: its command-line options, its log beside its files and one
// running copy per user session.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "auto_booster_service/auto_booster_service.h"
#include "auto_booster_service/native_ui.h"
#include "auto_booster_service/service_machine.h"
#include "auto_booster_service/service_options.h"
#include "platform/own_executable.h"
#include "utils/booster/auto_booster_config.h"
#include "utils/data_dir.h"
#include "utils/logging.h"

namespace {

using auto_booster::ServiceAction;

// Joined to the data folder in main(), so the log lies beside the settings both programs share.
constexpr const char* kLogFile = "auto_booster_service.log";
constexpr const char* kInstanceName = "TorvaneAutoBoosterService";

// The application's data folder rule, so that both programs find the same files.
std::optional<std::filesystem::path> data_folder() {
  using auto_booster::ServiceMachine;
  // Without the executable's path there is no program folder to build on; the empty answer makes
  // main() return 1 before any log is set up.
  const auto executable = platform::own_executable();
  if (!executable) return std::nullopt;
  const auto program_dir = executable->parent_path();
  // USERPROFILE is tried first, then HOME, and the program's own folder is the last resort.
  // environment_folder() reports an empty variable as unset, so HOME="" also leads to the
  // program's folder.
  const auto home = ServiceMachine::environment_folder("USERPROFILE")
                        .value_or(ServiceMachine::environment_folder("HOME").value_or(program_dir));
  return utils::_get_data_dir(program_dir, ServiceMachine::environment_folder("APPDATA"), home);
}

// Ends at once: a dialog's thread may still be open, and nothing is left to write.
[[noreturn]] void end_program(int code) {
  // _Exit runs no destructors or exit handlers and need not flush the streams, so buffered output
  // has to go out first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

int run_service(int& argc, char** argv, auto_booster::ServiceMachine& machine,
                const std::filesystem::path& data_dir) {
  auto logger = utils::get_logger("auto_booster_service");
  // Held in a local so that the claim on the name lasts as long as the service runs; an empty
  // result means another copy has it.
  const auto instance = machine.locks().single_instance(kInstanceName, data_dir);
  if (!instance) {
    logger->warn("Auto Game Booster Service is already running");
    return 1;
  }
  booster::ConfigStore config(booster::get_config_path(data_dir), booster::Engine::background,
                              machine.locks());
  // Made before the service, which keeps a plain pointer to it: locals are destroyed in reverse
  // order, so the UI outlives its user.
  const auto ui = auto_booster::make_native_ui(argc, argv);
  if (!ui->tray_available()) std::cerr << "Warning: no system tray, the tray icon is disabled\n";
  auto_booster::AutoBoosterService service(machine.windows(), config, ui.get());
  // Replaces the handler from main() that ends at once with 130. From here an interrupt goes
  // through _quit(), which closes open dialogs and stops the watcher.
  auto_booster::ServiceMachine::on_interrupt([&service] { service._quit(); });
  // Blocks until the UI's loop has ended and stop() has run, so the save below sees the final
  // state.
  service.start();
  machine.save();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = auto_booster::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  auto_booster::ServiceMachine::use_console();
  // 130 follows the shell convention of 128 plus the signal number, 2 for an interrupt.
  auto_booster::ServiceMachine::on_interrupt([] { end_program(130); });
  // Wrong arguments and help are answered before the data folder is looked up, so neither needs
  // one or starts a log.
  if (!parsed.error.empty()) {
    std::cerr << auto_booster::usage_line()
              << "auto_booster_service: error: unrecognized arguments: " << parsed.error << "\n";
    return 2;
  }
  if (parsed.action == ServiceAction::help) {
    std::cout << auto_booster::help_text();
    return 0;
  }
  const auto data_dir = data_folder();
  if (!data_dir) return 1;
  utils::setup_logging(*data_dir / kLogFile, true);
  auto_booster::ServiceMachine machine(*data_dir);
  // These options do not ask for the single instance, so they also work while the service is
  // running.
  if (parsed.action != ServiceAction::run) {
    const int code = auto_booster::run_option(parsed.action, machine.windows(), std::cout);
    machine.save();
    return code;
  }
  end_program(run_service(argc, argv, machine, *data_dir));
}

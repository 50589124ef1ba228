#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>
#include <QApplication>
#include <QDir>
#include <QString>

#include "app/machine.h"
#include "app/page_builder.h"
#include "platform/own_executable.h"
#include "platform/system_clock.h"
#include "utils/colors.h"
#include "utils/data_dir.h"
#include "utils/gamepad_handler.h"
#include "utils/logging.h"
#include "utils/system_stats.h"
#include "views/game_booster_view.h"
#include "views/maintenance_view.h"
#include "views/optimization_views.h"
#include "views/scan_views.h"
#include "views/shadow_profile_view.h"
#include "views/theme.h"
#include "views/timer_resolution_view.h"

#ifdef _WIN32
#include "platform/win32/own_process_tree.h"
#include "platform/win32/process_locks.h"
#include "platform/win32/winhttp.h"
#include "platform/win32/xinput_controllers.h"
#else
#include "platform/host/curl_http.h"
#include "platform/host/own_process_tree.h"
#include "platform/host/process_locks.h"
#include "platform/host/sdl_controllers.h"
#include "platform/host/system_load.h"
#endif

namespace {

using app::APP_TITLE;
using app::VERSION;

const std::string kRule(60, '=');

std::filesystem::path to_path(const QString& text) {
  return std::filesystem::path(text.toStdU16String());
}

std::optional<std::filesystem::path> appdata_folder() {
  const QString appdata = qEnvironmentVariable("APPDATA");
  if (appdata.isEmpty()) return std::nullopt;
  return to_path(appdata);
}

void print_banner(bool controller_found) {
  std::cout << kRule << "\n"
            << "  " << APP_TITLE << "\n"
            << "  Version " << VERSION << "\n"
            << kRule << "\n\n"
            << "Controls:\n"
            << "  - D-Pad / Left Stick / Arrow Keys: Navigate\n"
            << "  - A Button / Enter: Select\n"
            << "  - B Button / Escape: Back\n\n"
            << (controller_found ? "[OK] Xbox controller detected!"
                                 : "[INFO] No gamepad detected (keyboard controls available)")
            << "\n\n"
            << std::flush;
}

// The report is Spanish in every language setting.
void report_critical_error(const std::string& error) {
  std::cout << "\n"
            << kRule << "\n"
            << "  ERROR CRITICO\n"
            << kRule << "\n"
            << "Error: " << error << "\n\n"
            << "El error ha sido guardado en: logs/torvane.log\n"
            << "Por favor, envia ese archivo para diagnostico.\n"
            << kRule << "\n"
            << "Presiona Enter para salir..." << std::flush;
  std::string line;
  std::getline(std::cin, line);
}

[[noreturn]] void critical_error(const std::string& error) {
  utils::get_logger("main")->error("CRITICAL ERROR: {}", error);
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  report_critical_error(error);
  std::_Exit(1);
}

QtMessageHandler qt_default_handler = nullptr;

// Qt's fatal errors (a toolkit that cannot start among them) end the program as a critical
// error does, instead of aborting it; other messages go where Qt sends them.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) critical_error(message.toStdString());
  if (qt_default_handler) qt_default_handler(type, context, message);
}

// The screens' builders in the order they are called: scan and results, Quick Optimize, Full
// Optimize, Maintenance, Timer Resolution, Game Booster, Debloat, Shadow Profile. A screen
// plugs in by adding its builder here; one not yet built has no place in the page.
std::vector<views::ViewBuilder> screen_builders(platform::Sleeper& sleeper) {
  return {
      views::scan_views_builder(),
      views::quick_optimize_view_builder(),
      views::full_optimize_view_builder(),
      views::maintenance_view_builder(),
      {"timer_resolution",
       [&sleeper](views::ViewContext& context) {
         return views::build_timer_resolution_view(context, sleeper);
       }},
      {"game_booster", views::build_game_booster_view},
      views::debloat_view_builder(),
      {"Shadow Profile", views::build_shadow_profile_view},
  };
}

int run_ui(QApplication& app, const std::filesystem::path& data_dir,
           const std::filesystem::path& assets_dir, platform::GameControllers& controllers,
           bool gamepad_available, std::chrono::steady_clock::time_point process_started) {
  views::apply_theme(app, utils::COLORS);
  app::Machine machine(data_dir);
#ifdef _WIN32
  win32::OwnProcessTree process_tree;
  win32::ProcessLocks locks;
  win32::WinHttp http;
  utils::GpuUsage gpu(machine.windows());
  utils::SystemStatsReader stats_reader(machine.windows().load(), machine.windows().clock(),
                                        [&gpu] { return gpu._get_gpu_usage(); });
#else
  // The header shows this machine's own figures, not the simulated PC's.
  host::OwnProcessTree process_tree;
  host::ProcessLocks locks;
  host::CurlHttp http;
  host::SystemLoad load;
  platform::SystemClock clock;
  utils::SystemStatsReader stats_reader(load, clock, [] { return host::gpu_busy_percent(); });
#endif
  views::SystemStatsSource stats = [&stats_reader] { return stats_reader.get_system_stats(); };
  app::PageBuilder builder({
      .windows = machine.windows(),
      .process_tree = process_tree,
      .data_dir = data_dir,
      .assets_dir = assets_dir,
      .executable = to_path(QCoreApplication::applicationFilePath()),
      .keep_machine =
          [&machine] {
            machine.end_own_children();
            machine.save();
          },
      .get_system_stats = stats,
      .builders = screen_builders(machine.windows().sleeper()),
      .controllers = &controllers,
      .gamepad_available = gamepad_available,
      .process_started = process_started,
      .http = &http,
      .locks = &locks,
  });
  builder.main();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const auto process_started = std::chrono::steady_clock::now();
  // The data folder and the log come before the UI toolkit, so that a toolkit that cannot start
  // (no display) is logged and reported like any other critical error.
  const auto executable = platform::own_executable();
  if (!executable) return 1;
  const auto program_dir = executable->parent_path();
  const auto data_dir =
      utils::_get_data_dir(program_dir, appdata_folder(), to_path(QDir::homePath()));
  if (!data_dir) return 1;
  std::error_code ec;
  std::filesystem::create_directories(*data_dir / "logs", ec);
  if (!utils::setup_logging(*data_dir / "logs" / "torvane.log", true)) return 1;

  auto logger = utils::get_logger("main");
  logger->info("Data dir: {}", data_dir->string());
  logger->info("Program files: {}", program_dir.string());
  if (*data_dir == program_dir) logger->info("Using the executable's folder for persistent data");

  try {
#ifdef _WIN32
    win32::XInputControllers controllers;
#else
    host::SdlControllers controllers;
#endif
    const bool gamepad_available = utils::probe_gamepads(controllers, std::cout);
    print_banner(gamepad_available);
    const auto assets_dir = utils::get_assets_dir(program_dir);
    logger->info("Using assets from: {}", assets_dir.string());
    logger->info("Runtime: Qt {}, C++ {}", qVersion(), __cplusplus);
    logger->info("Executable: {}", executable->string());
    logger->info("Running from: {}", program_dir.string());
    qt_default_handler = qInstallMessageHandler(&on_qt_message);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(APP_TITLE));
    QApplication::setApplicationVersion(QString::fromLatin1(VERSION));
    return run_ui(app, *data_dir, assets_dir, controllers, gamepad_available, process_started);
  } catch (const std::exception& e) {
    critical_error(e.what());
  }
}

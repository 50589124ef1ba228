#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QString>

#include "app/data_dir.h"
#include "app/machine.h"
#include "app/main_window.h"
#include "utils/app_settings_io.h"
#include "utils/colors.h"
#include "utils/logging.h"
#include "views/dialogs.h"

namespace {

constexpr const char* APP_TITLE = "Torvane";
constexpr const char* VERSION = "1.0.0";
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

int run_ui(QApplication& app, const std::filesystem::path& data_dir,
           const std::filesystem::path& assets_dir) {
  auto logger = utils::get_logger("main");
  app::Machine machine(data_dir);
  platform::Windows& windows = machine.windows();
  const auto settings_file = data_dir / utils::kSettingsFileName;
  utils::SettingsStore settings(settings_file,
                                utils::load_app_settings(settings_file, windows.system()));

  app::MainWindow window(utils::COLORS, assets_dir);
  bool save_at_close = true;
  window.set_on_close([&] {
    if (!save_at_close) return;
    settings.save();
    machine.save();
  });
  window.centre_on_screen();
  window.show();

  if (settings.get_bool("disclaimer_accepted") != true) {
    logger->info("Showing disclaimer dialog (first startup)");
    views::show_disclaimer_dialog(
        window.overlays(), settings.language(), utils::COLORS, settings,
        [&windows] { return windows.clock().wall_now(); },
        [&](bool accepted) {
          if (accepted) return;
          save_at_close = false;
          window.close();
          QCoreApplication::exit(0);
        });
  }
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(APP_TITLE));
  QApplication::setApplicationVersion(QString::fromLatin1(VERSION));

  const auto program_dir = to_path(QCoreApplication::applicationDirPath());
  const auto data_dir =
      app::_get_data_dir(program_dir, appdata_folder(), to_path(QDir::homePath()));
  if (!data_dir) return 1;
  std::error_code ec;
  std::filesystem::create_directories(*data_dir / "logs", ec);
  if (!utils::setup_logging(*data_dir / "logs" / "torvane.log", true)) return 1;

  auto logger = utils::get_logger("main");
  logger->info("Data dir: {}", data_dir->string());
  logger->info("Program files: {}", program_dir.string());
  if (*data_dir == program_dir) logger->info("Using the executable's folder for persistent data");

  try {
    print_banner(false);
    const auto assets_dir = app::get_assets_dir(program_dir);
    logger->info("Using assets from: {}", assets_dir.string());
    logger->info("Runtime: Qt {}, C++ {}", qVersion(), __cplusplus);
    logger->info("Executable: {}", to_path(QCoreApplication::applicationFilePath()).string());
    logger->info("Running from: {}", program_dir.string());
    return run_ui(app, *data_dir, assets_dir);
  } catch (const std::exception& e) {
    logger->error("CRITICAL ERROR: {}", e.what());
    report_critical_error(e.what());
    return 1;
  }
}

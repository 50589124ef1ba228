#include "app/startup_checks.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>

#include "platform/file_times.h"
#include "utils/logging.h"

namespace app {

QPoint centred_position(QSize screen) {
  return {std::max(0, (screen.width() - kWindowSize.width()) / 2),
          std::max(0, (screen.height() - kWindowSize.height()) / 2)};
}

std::optional<std::string> modification_time_text(const std::filesystem::path& file) {
  const auto written = platform::file_write_time(file);
  if (!written) return std::nullopt;
  const double seconds = std::chrono::duration<double>(written->time_since_epoch()).count();
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                          std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  std::string text(buffer.data(), end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

bool check_changed_executable(utils::SettingsStore& settings, const std::filesystem::path& data_dir,
                              const std::string& exe_mtime) {
  if (settings.get_string("_exe_mtime") == exe_mtime) return false;
  auto logger = utils::get_logger("main");
  for (const std::string_view name : kBenchmarkFiles) {
    const auto file = data_dir / name;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    if (std::filesystem::remove(file, ec)) logger->info("Cleaned stale file: {}", name);
  }
  settings.update([&](utils::AppSettings& record) { record["_exe_mtime"] = exe_mtime; });
  return true;
}

}  // namespace app

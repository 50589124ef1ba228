/*
 * Turns the system's version numbers into a record with a display name and computes it once per
 * WindowsVersion object, even when several threads ask at the same time.
 */
#include "utils/windows_version.h"

#include <fmt/format.h>

#include "utils/logging.h"

namespace utils {

WindowsInfo make_windows_info(const std::optional<platform::VersionNumbers>& numbers) {
  if (!numbers) return {};
  WindowsInfo info;
  info.major = numbers->major;
  info.minor = numbers->minor;
  info.build = numbers->build;
  // Windows 11 still reports major version 10, so the build decides: 10.0 build 22000 is Windows
  // 11, build 19045 is Windows 10.
  info.is_win11 = info.major >= 10 && info.build >= _WIN11_MIN_BUILD;
  info.is_win10 = info.major == 10 && info.build < _WIN11_MIN_BUILD;
  if (info.is_win11) {
    info.display_name = "Windows 11";
  } else if (info.is_win10) {
    info.display_name = "Windows 10";
  } else {
    info.display_name = fmt::format("Windows {}.{}", info.major, info.minor);
  }
  return info;
}

const WindowsInfo& WindowsVersion::get_windows_info() {
  std::call_once(computed_, [this] {
    auto logger = get_logger("utils.windows_version");
    const auto numbers = system_.windows_version();
    // A failed query is kept too: the fallback record stays and the system is not asked again.
    info_ = make_windows_info(numbers);
    if (numbers) {
      logger->info("Detected {} (build {})", info_.display_name, info_.build);
    } else {
      logger->warn("Could not detect Windows version: {}", "version numbers unavailable");
    }
  });
  return info_;
}

}  // namespace utils

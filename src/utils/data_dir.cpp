#include "utils/data_dir.h"

#include <fstream>
#include <system_error>

namespace utils {

bool can_write_in(const std::filesystem::path& folder) {
  const auto probe = folder / kWriteTestName;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "test";
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(probe, ignored);
      return false;
    }
  }
  std::error_code ec;
  return std::filesystem::remove(probe, ec) && !ec;
}

std::optional<std::filesystem::path> _get_data_dir(
    const std::filesystem::path& executable_dir,
    const std::optional<std::filesystem::path>& appdata, const std::filesystem::path& home) {
  if (can_write_in(executable_dir)) return executable_dir;
  const auto folder = (appdata ? *appdata : home) / "Torvane";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

std::filesystem::path get_assets_dir(const std::filesystem::path& program_dir) {
  return program_dir / "assets";
}

}  // namespace utils

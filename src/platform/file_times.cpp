#include "platform/file_times.h"

#include <system_error>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace platform {

#ifdef _WIN32

// MinGW's std::filesystem keeps whole seconds only; FILETIME counts 100 ns from 1601.
namespace {

using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
constexpr long long kTicksTo1970 = 116'444'736'000'000'000LL;

struct OwnedHandle {
  HANDLE handle;
  ~OwnedHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

}  // namespace

std::optional<std::chrono::system_clock::time_point> file_write_time(
    const std::filesystem::path& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  const long long ticks = static_cast<long long>(
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(ticks - kTicksTo1970)));
}

bool set_file_write_time(const std::filesystem::path& file,
                         std::chrono::system_clock::time_point when) {
  const OwnedHandle owned{::CreateFileW(
      file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (owned.handle == INVALID_HANDLE_VALUE) return false;
  const auto ticks = static_cast<unsigned long long>(
      std::chrono::duration_cast<Ticks>(when.time_since_epoch()).count() + kTicksTo1970);
  const FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFULL), static_cast<DWORD>(ticks >> 32)};
  return ::SetFileTime(owned.handle, nullptr, nullptr, &time) != 0;
}

#else

std::optional<std::chrono::system_clock::time_point> file_write_time(
    const std::filesystem::path& file) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(written));
}

bool set_file_write_time(const std::filesystem::path& file,
                         std::chrono::system_clock::time_point when) {
  std::error_code ec;
  std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(when), ec);
  return !ec;
}

#endif

}  // namespace platform

#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/system_info.h"

namespace utils {

inline constexpr std::uint32_t _WIN11_MIN_BUILD = 22000;

struct WindowsInfo {
  std::uint32_t major = 10;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  bool is_win11 = false;
  bool is_win10 = true;
  std::string display_name = "Windows (unknown)";

  bool operator==(const WindowsInfo&) const = default;
};

// The record for the given numbers; absent numbers give the fixed fallback record.
[[nodiscard]] WindowsInfo make_windows_info(const std::optional<platform::VersionNumbers>& numbers);

// The running Windows's version record, computed on first request and kept. The program makes
// one of these per process.
class WindowsVersion {
 public:
  explicit WindowsVersion(platform::SystemInfo& system) : system_(system) {}

  [[nodiscard]] const WindowsInfo& get_windows_info();
  [[nodiscard]] bool is_win10() { return get_windows_info().is_win10; }
  [[nodiscard]] bool is_win11() { return get_windows_info().is_win11; }

 private:
  platform::SystemInfo& system_;
  std::once_flag computed_;
  WindowsInfo info_;  // written once under computed_
};

}  // namespace utils

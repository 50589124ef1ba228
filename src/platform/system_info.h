#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The running Windows's own numbers, not ones adjusted for compatibility.
struct VersionNumbers {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;

  bool operator==(const VersionNumbers&) const = default;
};

// One installed Windows service.
struct ServiceEntry {
  std::string name;
  bool running = false;

  bool operator==(const ServiceEntry&) const = default;
};

enum class KnownFolder {
  roaming_app_data,  // %APPDATA%
  local_app_data,    // %LOCALAPPDATA%
  program_data,      // %PROGRAMDATA%
  program_files,     // %PROGRAMFILES%
  windows,           // %SystemRoot%
  system32,
  temp,     // the user's temporary folder
  startup,  // the user's Startup folder of the Start menu
  public_desktop,
  user_profile,
  desktop,  // the user's own desktop
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  [[nodiscard]] virtual std::optional<VersionNumbers> windows_version() = 0;
  // Environment variables: TEMP, TMP, APPDATA, LOCALAPPDATA, PROGRAMDATA, PROGRAMFILES,
  // SystemRoot, USERNAME and the rest; absent when unset.
  [[nodiscard]] virtual std::optional<std::string> environment(std::string_view name) = 0;
  [[nodiscard]] virtual std::optional<std::string> known_folder(KnownFolder folder) = 0;
  // GetUserDefaultUILanguage: the user's interface language identifier (LANGID); absent when
  // the machine cannot tell.
  [[nodiscard]] virtual std::optional<std::uint16_t> user_default_ui_language() {
    return std::nullopt;
  }
  // The signed-in user as "DOMAIN\name", asked of Windows (not of the environment); absent when
  // the machine cannot tell.
  [[nodiscard]] virtual std::optional<std::string> signed_in_user() { return std::nullopt; }
  // The installed physical memory in bytes; absent when the machine cannot tell.
  [[nodiscard]] virtual std::optional<std::uint64_t> total_physical_memory() {
    return std::nullopt;
  }
  // The computer's host name as the network knows it; absent when it cannot be read.
  [[nodiscard]] virtual std::optional<std::string> computer_name() { return std::nullopt; }
  // The 48-bit hardware address of the first network adapter that has one, a universally
  // administered address before a locally administered one; absent when none can be read.
  [[nodiscard]] virtual std::optional<std::uint64_t> first_mac_address() { return std::nullopt; }
  // The installed services (not drivers) with their status; absent when they cannot be listed.
  [[nodiscard]] virtual std::optional<std::vector<ServiceEntry>> services() { return std::nullopt; }
};

}  // namespace platform

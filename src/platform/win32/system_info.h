#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"

namespace win32 {

class SystemInfo final : public platform::SystemInfo {
 public:
  // From RtlGetVersion, which answers the running version whatever the program's manifest says.
  [[nodiscard]] std::optional<platform::VersionNumbers> windows_version() override;
  [[nodiscard]] std::optional<std::string> environment(std::string_view name) override;
  // Paths without a trailing backslash, except for a drive's root.
  [[nodiscard]] std::optional<std::string> known_folder(platform::KnownFolder folder) override;
  [[nodiscard]] std::optional<std::uint16_t> user_default_ui_language() override;
  // From GetUserNameExW (NameSamCompatible).
  [[nodiscard]] std::optional<std::string> signed_in_user() override;
  // From GlobalMemoryStatusEx.
  [[nodiscard]] std::optional<std::uint64_t> total_physical_memory() override;
  // The DNS host name (GetComputerNameExW).
  [[nodiscard]] std::optional<std::string> computer_name() override;
  // From GetAdaptersAddresses, in the order Windows lists the adapters.
  [[nodiscard]] std::optional<std::uint64_t> first_mac_address() override;
  // From EnumServicesStatusExW over the Win32 services of the service control manager.
  [[nodiscard]] std::optional<std::vector<platform::ServiceEntry>> services() override;
};

}  // namespace win32

#pragma once

#include "platform/sim/parts.h"
#include "platform/system_info.h"

namespace sim {

class SimSystemInfo final : public platform::SystemInfo {
 public:
  explicit SimSystemInfo(Parts& parts) : parts_(parts) {}

  [[nodiscard]] std::optional<platform::VersionNumbers> windows_version() override;
  [[nodiscard]] std::optional<std::string> environment(std::string_view name) override;
  [[nodiscard]] std::optional<std::string> known_folder(platform::KnownFolder folder) override;
  [[nodiscard]] std::optional<std::uint16_t> user_default_ui_language() override;
  // The account the simulated PC is signed in with, on its computer.
  [[nodiscard]] std::optional<std::string> signed_in_user() override;
  [[nodiscard]] std::optional<std::uint64_t> total_physical_memory() override;
  // COMPUTERNAME of the simulated environment.
  [[nodiscard]] std::optional<std::string> computer_name() override;
  [[nodiscard]] std::optional<std::uint64_t> first_mac_address() override;
  [[nodiscard]] std::optional<std::vector<platform::ServiceEntry>> services() override;

 private:
  Parts& parts_;
};

// Writes the CurrentVersion values that go with `version` into the registry.
void write_version_values(RegistryStore& store, platform::VersionNumbers version);

}  // namespace sim

#pragma once

#include <functional>
#include <optional>
#include <string>

#include "email_marketing/backend_client.h"
#include "utils/app_settings_io.h"
#include "utils/hardware_info.h"

namespace email_marketing {

struct RegistrationInputs {
  std::function<std::string()> hardware_id;
  // Absent, with the error set, when the summary cannot be made.
  std::function<std::optional<utils::HardwareSummary>(std::string* error)> hardware_summary;
  std::string language;
  std::string app_version;
};

// register_installation_bg's body: registers the installation unless `installation_registered`
// is already true, and records a success. A failure only logs; the next start tries again.
// The identifier and the summary are made only when a request is really sent.
void register_installation(BackendClient& client, utils::SettingsStore& settings,
                           const RegistrationInputs& inputs);

}  // namespace email_marketing

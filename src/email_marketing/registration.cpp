#include "email_marketing/registration.h"

#include <exception>

#include "utils/logging.h"

namespace email_marketing {

void register_installation(BackendClient& client, utils::SettingsStore& settings,
                           const RegistrationInputs& inputs) {
  const auto logger = utils::get_logger("main");
  try {
    if (settings.get_bool("installation_registered") == true) return;
    if (!client.enabled()) return;
    const std::string hardware_id = inputs.hardware_id();
    std::string error;
    const auto summary = inputs.hardware_summary(&error);
    if (!summary) {
      logger->warn("Installation registration failed (non-critical): {}", error);
      return;
    }
    const auto [success, message] =
        client.register_install(hardware_id, inputs.language, *summary, inputs.app_version);
    if (!success) {
      logger->warn("Installation registration failed: {}", message);
      return;
    }
    settings.update([](utils::AppSettings& record) { record["installation_registered"] = true; });
    logger->info("Installation registered: {}", message);
  } catch (const std::exception& e) {
    logger->warn("Installation registration failed (non-critical): {}", e.what());
  }
}

}  // namespace email_marketing

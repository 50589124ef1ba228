// The Copilot and Recall policies of the signed-in user, with a read-back of the values that
// decide the probes.
#include <array>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "optimizers/optimizer.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

using platform::RegStatus;
using platform::RegType;
using platform::RegValue;


constexpr const char* kCopilotPolicy = R"(SOFTWARE\Policies\Microsoft\Windows\WindowsCopilot)";
constexpr const char* kExplorerAdvanced =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
constexpr const char* kShellCopilot = R"(SOFTWARE\Microsoft\Windows\Shell\Copilot)";
constexpr const char* kCopilotRuntime =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\WindowsCopilot)";
constexpr const char* kBingChat = R"(SOFTWARE\Microsoft\Windows\Shell\Copilot\BingChat)";
constexpr const char* kTurnOffCopilot = "TurnOffWindowsCopilot";

constexpr const char* kRecallPolicy = R"(SOFTWARE\Policies\Microsoft\Windows\WindowsAI)";
constexpr const char* kAuxiliaryPins =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Taskband\AuxilliaryPins)";

struct PolicyValue {
  const char* name;
  std::uint32_t disabling;
};

constexpr std::array<PolicyValue, 3> kRecallValues = {{
    {"DisableAIDataAnalysis", 1},
    {"AllowRecallEnablement", 0},
    {"TurnOffSavingSnapshots", 1},
}};

std::string status_text(RegStatus status) { return std::string(platform::to_string(status)); }

std::string value_text(const RegValue& value) {
  if (const auto number = value.as<std::uint32_t>()) return std::to_string(*number);
  if (const auto text = value.as<std::string>()) return *text;
  return "?";
}

bool holds(const platform::RegResult<RegValue>& read, std::uint32_t expected) {
  return read.ok() && read.value.as<std::uint32_t>() == expected;
}

bool deleted(RegStatus status) { return status == RegStatus::ok || status == RegStatus::not_found; }

}  // namespace

// Copilot.

bool Torvane::_is_copilot_disabled() {
  const auto read = windows_.registry().read(HKCU, kCopilotPolicy, kTurnOffCopilot);
  if (read.status == RegStatus::not_found) return false;
  if (!read.ok()) {
    logger()->debug("Copilot policy check failed: {}", status_text(read.status));
    return false;
  }
  const bool is_disabled = holds(read, 1);
  logger()->debug("Copilot disabled check: TurnOffWindowsCopilot={} → {}", value_text(read.value),
                  is_disabled ? "True" : "False");
  return is_disabled;
}

void Torvane::_set_copilot_cosmetics(std::uint32_t data, const char* button_warning) {
  auto& registry = windows_.registry();
  const auto button =
      registry.write(HKCU, kExplorerAdvanced, "ShowCopilotButton", RegValue::dword(data));
  if (button != RegStatus::ok) logger()->warn(fmt::runtime(button_warning), status_text(button));
  const auto available =
      registry.write(HKCU, kShellCopilot, "IsCopilotAvailable", RegValue::dword(data));
  if (available != RegStatus::ok) {
    logger()->warn("Could not set Copilot availability (cosmetic): {}", status_text(available));
  }
}

bool Torvane::_disable_copilot() {
  auto& registry = windows_.registry();
  const auto written = registry.write(HKCU, kCopilotPolicy, kTurnOffCopilot, RegValue::dword(1));
  if (written != RegStatus::ok) {
    logger()->error("Failed to disable Copilot: {}", status_text(written));
    return false;
  }
  const auto read = registry.read(HKCU, kCopilotPolicy, kTurnOffCopilot);
  if (!read.ok()) {
    logger()->error("Failed to disable Copilot: {}", status_text(read.status));
    return false;
  }
  if (!holds(read, 1)) {
    logger()->error("Copilot policy write verification failed: expected 1, got {}",
                    value_text(read.value));
    return false;
  }
  _set_copilot_cosmetics(0, "Could not hide Copilot button (cosmetic): {}");
  (void)_write_registry(HKCU, kCopilotRuntime, "AllowCopilotRuntime", std::int64_t{0},
                        RegType::dword);
  (void)_write_registry(HKLM, kCopilotPolicy, kTurnOffCopilot, std::int64_t{1}, RegType::dword);
  (void)_write_registry(HKLM, kBingChat, "IsUserEligible", std::int64_t{0}, RegType::dword);
  logger()->info("Windows Copilot disabled for current user");
  return true;
}

bool Torvane::_restore_copilot() {
  auto& registry = windows_.registry();
  const auto removed = registry.delete_value(HKCU, kCopilotPolicy, kTurnOffCopilot);
  if (!deleted(removed)) {
    logger()->error("Failed to restore Copilot: {}", status_text(removed));
    return false;
  }
  const auto left = registry.read(HKCU, kCopilotPolicy, kTurnOffCopilot);
  if (left.ok()) {
    logger()->error("Copilot policy restore verification failed: TurnOffWindowsCopilot still {}",
                    value_text(left.value));
    return false;
  }
  _set_copilot_cosmetics(1, "Could not show Copilot button (cosmetic): {}");
  (void)_delete_registry_value(HKCU, kCopilotRuntime, "AllowCopilotRuntime");
  (void)_delete_registry_value(HKLM, kCopilotPolicy, kTurnOffCopilot);
  (void)_delete_registry_value(HKLM, kBingChat, "IsUserEligible");
  logger()->info("Windows Copilot restored for current user");
  return true;
}

// Recall.

bool Torvane::_is_recall_disabled() {
  int checks_passed = 0;
  for (const auto& value : kRecallValues) {
    const auto read = windows_.registry().read(HKCU, kRecallPolicy, value.name);
    if (read.status == RegStatus::not_found) continue;
    if (!read.ok()) {
      logger()->debug("Recall policy check failed: {}", status_text(read.status));
      break;
    }
    checks_passed += holds(read, value.disabling);
  }
  const bool is_disabled = checks_passed == static_cast<int>(kRecallValues.size());
  logger()->debug("Recall disabled check: {}/{} checks passed = {}", checks_passed,
                  kRecallValues.size(), is_disabled ? "True" : "False");
  return is_disabled;
}

bool Torvane::_disable_recall() {
  auto& registry = windows_.registry();
  for (const auto& value : kRecallValues) {
    const auto written =
        registry.write(HKCU, kRecallPolicy, value.name, RegValue::dword(value.disabling));
    if (written != RegStatus::ok) {
      logger()->error("Failed to disable Recall: {}", status_text(written));
      return false;
    }
  }
  std::vector<std::string> read_back;
  bool verified = true;
  for (const auto& value : kRecallValues) {
    const auto read = registry.read(HKCU, kRecallPolicy, value.name);
    if (!read.ok()) {
      logger()->error("Failed to disable Recall: {} {}", value.name, status_text(read.status));
      return false;
    }
    verified = verified && holds(read, value.disabling);
    read_back.push_back(fmt::format("{}={}", value.name, value_text(read.value)));
  }
  if (!verified) {
    logger()->error("Recall policy write verification failed: {}", fmt::join(read_back, ", "));
    return false;
  }
  const auto pin = registry.write(HKCU, kAuxiliaryPins, "RecallPin", RegValue::dword(0));
  if (pin != RegStatus::ok) {
    logger()->warn("Could not disable Recall pin (cosmetic): {}", status_text(pin));
  }
  logger()->info("Windows Recall disabled for current user");
  return true;
}

bool Torvane::_restore_recall() {
  auto& registry = windows_.registry();
  for (const auto& value : kRecallValues) {
    const auto removed = registry.delete_value(HKCU, kRecallPolicy, value.name);
    if (!deleted(removed)) {
      logger()->error("Failed to restore Recall: {}", status_text(removed));
      return false;
    }
  }
  std::vector<std::string> still_present;
  for (const auto& value : kRecallValues) {
    if (registry.read(HKCU, kRecallPolicy, value.name).ok()) still_present.emplace_back(value.name);
  }
  if (!still_present.empty()) {
    logger()->error("Recall policy restore verification failed: values still present: {}",
                    fmt::join(still_present, ", "));
    return false;
  }
  const auto pin = registry.delete_value(HKCU, kAuxiliaryPins, "RecallPin");
  if (!deleted(pin))
    logger()->warn("Could not restore Recall pin (cosmetic): {}", status_text(pin));
  logger()->info("Windows Recall restored for current user");
  return true;
}

}  // namespace optimizers

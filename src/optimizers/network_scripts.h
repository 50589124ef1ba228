#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "optimizers/registry_tweak.h"
#include "platform/processes.h"

namespace optimizers {

// The PowerShell scripts of the network tweaks. Adapters are chosen and iterated inside
// PowerShell, so no adapter name ever becomes part of a script's text.

// Sets the tuned (apply) or default (restore) advanced properties on every connected physical
// adapter.
[[nodiscard]] std::string nic_properties_script(Direction direction);
// Prints the *FlowControl value of the first physical adapter that has one.
extern const std::string_view kNicCheckScript;
// Prints the examined property values of every physical adapter, or NONIC.
extern const std::string_view kNicProbeScript;
// Prints the Timestamps setting of the Internet TCP template.
extern const std::string_view kTcpTimestampsScript;
// Prints the receive-window auto-tuning level of the Internet TCP template.
extern const std::string_view kAutoTuningLevelScript;

// The receive-window auto-tuning levels, as Get-NetTCPSetting names them in every display
// language.
enum class AutoTuningLevel { disabled, highly_restricted, restricted, normal, experimental };
[[nodiscard]] std::string_view to_string(AutoTuningLevel level);
// The auto-tuning level in force; absent (logged) when PowerShell cannot run or names no level.
[[nodiscard]] std::optional<AutoTuningLevel> read_autotuning_level(platform::Processes& processes);

// Sets both LSO properties of every physical adapter that has one, each step on its own; the
// failed steps end the script as one error.
[[nodiscard]] std::string lso_set_script(Direction direction);
// Sets every LSO property of every physical adapter, errors silenced (the elevated form).
[[nodiscard]] std::string lso_elevated_script(Direction direction);
// Prints the LSO values of every physical adapter, or NOLSO.
extern const std::string_view kLsoProbeScript;

// Prints the names of the connected adapters, one per line.
extern const std::string_view kUpAdaptersScript;
// Prints the first IPv4 DNS server of the first interface that has any.
extern const std::string_view kDnsProbeScript;

}  // namespace optimizers

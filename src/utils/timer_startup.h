#pragma once

#include <functional>

#include "platform/clock.h"
#include "utils/app_settings_io.h"

namespace utils {

class TimerResolution;

// The start-up re-apply: 1 s after the window first shows, asks again for the resolution that
// Apply saved (0.5 ms when none is saved), with the drift monitor and without the registry
// value, so no elevation prompt comes at start-up. Never fails to its caller.
void delayed_startup_tasks(const SettingsStore& app_settings,
                           const std::function<TimerResolution*()>& get_timer_resolver,
                           platform::Sleeper& sleeper);

}  // namespace utils

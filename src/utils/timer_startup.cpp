/*
 * Re-applies a saved timer resolution once, after a wait on the calling thread; a missing tool
 * ends it quietly and a standard exception thrown on the way is only logged.
 */
#include "utils/timer_startup.h"

#include <chrono>
#include <exception>

#include "utils/logging.h"
#include "utils/numbers.h"
#include "utils/timer_resolution.h"

namespace utils {

void delayed_startup_tasks(const SettingsStore& app_settings,
                           const std::function<TimerResolution*()>& get_timer_resolver,
                           platform::Sleeper& sleeper) {
  const auto logger = get_logger("main");
  try {
    sleeper.sleep_for(std::chrono::seconds(1));
    if (app_settings.get_bool("timer_resolution_applied") != true) return;
    const double value = app_settings.get_number("timer_resolution_value").value_or(0.5);
    // Asked for only after the wait and the settings check, so the tool need not exist when the
    // task starts.
    TimerResolution* tool = get_timer_resolver ? get_timer_resolver() : nullptr;
    if (tool == nullptr) return;
    if (tool->set_timer_resolution(value, true, false)) {
      logger->info("Auto-applied timer resolution: {}ms", shortest_decimal(value));
    }
  } catch (const std::exception& e) {
    logger->warn("Auto-apply timer resolution failed: {}", e.what());
  }
}

}  // namespace utils

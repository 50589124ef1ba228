#include "views/timer_status.h"

#include <fmt/format.h>

#include "utils/encoding.h"
#include "utils/numbers.h"

namespace views {
namespace {

constexpr std::size_t kMessageCut = 80;
constexpr std::size_t kErrorCut = 60;

std::string ms_text(double value) { return utils::format_fixed(value, 2) + "ms"; }

std::string error_detail(const std::string& error) {
  return error.empty() ? std::string("Unknown error") : utils::utf8_prefix(error, kErrorCut);
}

}  // namespace

TimerStatus apply_status(bool applied, bool value_set_before, bool value_set_after) {
  if (!applied) {
    return {"Failed to apply", "error", "Could not set timer resolution (requires admin)", {}};
  }
  if (value_set_before && value_set_after) {
    return {"Applied successfully!", "success", "Resolution + Sleep fixed (while app is open)", {}};
  }
  if (value_set_after) {
    return {"Resolution applied! Restart required for Sleep fix",
            "warning",
            "First time setup: Restart Windows once to enable Sleep optimization",
            {}};
  }
  return {"Partial: registry key failed",
          "warning",
          "Resolution applied, but GlobalTimerResolutionRequests needs admin",
          {}};
}

TimerStatus reset_status(const utils::PersistenceOutcome& outcome) {
  if (outcome.first) return {"Reset complete", "success", "Timer resolution reset to defaults", {}};
  return {"Reset partially failed", "warning", utils::utf8_prefix(outcome.second, kMessageCut), {}};
}

TimerStatus persist_status(const utils::PersistenceOutcome& outcome, double target) {
  if (!outcome.first) {
    return {"Installation failed", "error", utils::utf8_prefix(outcome.second, kMessageCut), {}};
  }
  if (outcome.second.find("registry key failed") != std::string::npos) {
    return {"Partial: registry key failed",
            "warning",
            "Startup script OK, but GlobalTimerResolutionRequests needs admin",
            {}};
  }
  return {"Persistence installed!",
          "success",
          fmt::format("Timer will be set to {}ms on every boot", utils::format_fixed(target, 2)),
          {}};
}

TimerStatus measure_status(const utils::SleepPrecisionResult& result) {
  if (!result.success) return {"Test failed", "error", error_detail(result.error), {}};
  MeasureDisplay display{ms_text(result.current_resolution),
                         result.current_resolution <= 1.0 ? "success" : "warning",
                         ms_text(result.average_ms),
                         {}};
  TimerStatus status;
  if (result.average_ms < 2.0) {
    display.sleep_color = "success";
    status.detail = "Optimized! Both values are correct";
  } else if (result.average_ms > 10.0) {
    display.sleep_color = "error";
    status.detail = "Persist fixes sleep to ~1ms and keeps it after reboot";
  } else {
    display.sleep_color = "accent";
    status.detail = fmt::format("Min:{} Max:{}ms", utils::format_fixed(result.min_ms, 2),
                                utils::format_fixed(result.max_ms, 2));
  }
  status.measure = std::move(display);
  return status;
}

TimerStatus auto_detect_status(const utils::AutoDetectResult& result) {
  if (!result.success) return {"Auto-detect failed", "error", error_detail(result.error), {}};
  std::string detail;
  for (const auto& entry : result.all_results) {
    if (!detail.empty()) detail += " | ";
    detail += fmt::format("{}ms\u2192{}", utils::shortest_decimal(entry.resolution),
                          utils::format_fixed(entry.avg_sleep, 1));
  }
  return {fmt::format("Best: {}ms", utils::shortest_decimal(result.best_resolution)),
          "success",
          detail,
          {}};
}

TimerStatus failure_status(std::string_view error, std::size_t max_chars) {
  return {"Error", "error", utils::utf8_prefix(error, max_chars), {}};
}

Readout current_readout(std::optional<double> current_ms) {
  if (!current_ms) return {"ERR", "error"};
  const char* color = *current_ms <= 1.0   ? "success"
                      : *current_ms <= 5.0 ? "warning"
                                           : "text_muted";
  return {utils::format_fixed(*current_ms, 2), color};
}

}  // namespace views

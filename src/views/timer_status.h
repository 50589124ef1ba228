#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/timer_resolution.h"

namespace views {

// The four measurement texts of the status bar after a successful Measure.
struct MeasureDisplay {
  std::string resolution;  // "1.00ms"
  std::string resolution_color;
  std::string sleep;  // "1.02ms"
  std::string sleep_color;

  bool operator==(const MeasureDisplay&) const = default;
};

// What the Timer Resolution screen's status bar shows: colours are COLORS keys.
struct TimerStatus {
  std::string status;
  std::string status_color;
  std::string detail;
  std::optional<MeasureDisplay> measure;

  bool operator==(const TimerStatus&) const = default;
};

// The outcome of Apply. The registry value is read after the run: set before it, the sleep fix
// is in force; set by it, Windows needs a restart; still unset, the prompt was refused.
[[nodiscard]] TimerStatus apply_status(bool applied, bool value_set_before, bool value_set_after);
[[nodiscard]] TimerStatus reset_status(const utils::PersistenceOutcome& outcome);
[[nodiscard]] TimerStatus persist_status(const utils::PersistenceOutcome& outcome, double target);
[[nodiscard]] TimerStatus measure_status(const utils::SleepPrecisionResult& result);
[[nodiscard]] TimerStatus auto_detect_status(const utils::AutoDetectResult& result);
// An unexpected failure of an action's worker, its text cut to `max_chars`.
[[nodiscard]] TimerStatus failure_status(std::string_view error, std::size_t max_chars);

// The current-resolution readout: "0.50" and its colour; "ERR" when it cannot be read.
struct Readout {
  std::string text;
  std::string color;
};
[[nodiscard]] Readout current_readout(std::optional<double> current_ms);

}  // namespace views
